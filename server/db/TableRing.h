// A table kept as a ring of tables of the same columns, each holding the
// rows written in one span of time (slot = span number modulo the slots).
// Rows go all at once, a whole table when its turn comes round again, never
// row by row: no delete churn, no vacuum debt, on SQLite and PostgreSQL
// alike.
//
// While span b is current, rows are written to slot b, read from slots b,
// b-1, ..., b-(slots-2) (the live ones), and slot b+1 is emptied ahead of
// its turn (ClearNext). So a row younger than (slots-2) spans is always
// found, and a row is gone at most `slots` spans after it was written.
// The services that share a database must agree on the time to well within
// CLEAR_MARGIN: no slot is emptied that close to its turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/db/Database.h"

namespace devserver {

class TableRing {
public:
    static constexpr int64_t CLEAR_MARGIN = 60;  // seconds

    constexpr TableRing(const char* base, int slots, int64_t spanSeconds)
        : m_base(base), m_slots(slots), m_span(spanSeconds) {}

    int Slots() const { return m_slots; }
    int64_t SpanSeconds() const { return m_span; }
    // How old a row may be and still be found: (slots-2) spans.
    constexpr int64_t KeptSeconds() const { return (m_slots - 2) * m_span; }

    // The name of a slot's table: base_N.
    std::string Table(int slot) const;
    // Every slot's table, in slot order (migrations, tests, operators).
    std::vector<std::string> Tables() const;
    // The table written at `now`.
    std::string Current(int64_t now) const;
    // The tables that may hold rows written in the last KeptSeconds, the
    // current one first.
    std::vector<std::string> Live(int64_t now) const;

    // The span that `now` falls in.
    int64_t Span(int64_t now) const;
    // Empties the slot of the span after `now`'s, unless its turn is less
    // than CLEAR_MARGIN away. The span whose slot it emptied, or -1 when it
    // left it for now. On PostgreSQL the truncation gives up rather than
    // wait long for a lock (a reader far behind in time); the next call
    // tries again. Throws DatabaseError.
    int64_t ClearNext(Database& db, int64_t now) const;

private:
    int SlotOf(int64_t span) const;

    const char* m_base;
    int m_slots;
    int64_t m_span;
};

}  // namespace devserver
