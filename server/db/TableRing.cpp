// Slot arithmetic and the truncation of a ring's next slot.
#include "server/db/TableRing.h"

namespace devserver {

// Turns a time into a span number, and that into one of m_slots tables used in rotation. Unless
// ClearNext succeeds before each new span, writers reach a table still holding old rows.
int64_t TableRing::Span(int64_t now) const {
    // Floor, also for times before 1970.
    return now >= 0 ? now / m_span : -((-now + m_span - 1) / m_span);
}

int TableRing::SlotOf(int64_t span) const {
    // The remainder keeps the sign of span: with 4 slots, span -1 gives -1, moved to 3.
    const int64_t slot = span % m_slots;
    return static_cast<int>(slot < 0 ? slot + m_slots : slot);
}

std::string TableRing::Table(int slot) const { return std::string(m_base) + "_" + std::to_string(slot); }

std::vector<std::string> TableRing::Tables() const {
    std::vector<std::string> out;
    for (int s = 0; s < m_slots; ++s)
        out.push_back(Table(s));
    return out;
}

std::string TableRing::Current(int64_t now) const { return Table(SlotOf(Span(now))); }

std::vector<std::string> TableRing::Live(int64_t now) const {
    std::vector<std::string> out;
    const int64_t span = Span(now);
    // Leaves out the next span's slot, which ClearNext empties: with 4 slots, span 5 reads 1, 0
    // and 3, not 2.
    for (int back = 0; back < m_slots - 1; ++back)
        out.push_back(Table(SlotOf(span - back)));
    return out;
}

int64_t TableRing::ClearNext(Database& db, int64_t now) const {
    const int64_t next = Span(now) + 1;
    if (next * m_span - now < CLEAR_MARGIN)
        return -1;
    const std::string table = Table(SlotOf(next));
    // SET LOCAL ends with the transaction, so the short lock wait does not stay on the connection.
    db.Transaction([&](Connection& c) {
        if (db.GetDialect() == Dialect::Postgres)
            c.ExecScript("SET LOCAL lock_timeout = '200ms'; TRUNCATE " + table);
        else
            c.ExecScript("DELETE FROM " + table);  // no WHERE: SQLite drops the pages whole
    });
    return next;
}

}  // namespace devserver
