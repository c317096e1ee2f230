// Leading and waiting for score groups.
#include "server/social/ScoreWriter.h"

#include <algorithm>

namespace devserver::social {

ScoreWriter::Turn ScoreWriter::Pending::Await() {
    // The ring is taken even when the turn could be read already: the bell
    // may not go away while the ringer still holds it.
    while (::sem_wait(&bell) != 0) {
    }
    return static_cast<Turn>(turn.load());
}

void ScoreWriter::Run(ScoreReport& report) {
    Pending mine;
    mine.report = &report;
    bool lead = false;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(&mine);
        lead = !m_leading;
        m_leading = true;
    }
    if (lead || mine.Await() == LEAD)
        Lead(mine);
    if (mine.error)
        std::rethrow_exception(mine.error);
}

void ScoreWriter::Lead(Pending& mine) {
    std::vector<Pending*> group;
    {
        std::lock_guard lock(m_mutex);
        const size_t take = std::min(m_queue.size(), MAX_GROUP);
        group.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
    }
    RunGroup(group);
    Pending* next = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty())
            m_leading = false;
        else
            next = m_queue.front();
    }
    // The next group first: its commit need not wait for these wake-ups.
    if (next)
        next->Ring(LEAD);
    for (Pending* p : group)
        if (p != &mine)
            p->Ring(DONE);
}

void ScoreWriter::RunGroup(const std::vector<Pending*>& group) {
    const Dialect dialect = m_db.GetDialect();
    auto apply = [&](const std::vector<Pending*>& some) {
        std::vector<ScoreReport*> reports;
        for (Pending* p : some)
            reports.push_back(p->report);
        m_db.Transaction([&](Connection& c) { ScoreGroup(c, dialect, m_sync).Apply(reports); });
    };
    if (group.size() > 1) {
        try {
            apply(group);
            return;
        } catch (...) {
            // Rolled back: each runs again alone below.
        }
    }
    for (Pending* p : group) {
        try {
            apply({p});
        } catch (...) {
            p->error = std::current_exception();
        }
    }
}

}  // namespace devserver::social
