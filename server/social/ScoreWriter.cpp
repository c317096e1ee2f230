// Leading and waiting for score groups.
#include "server/social/ScoreWriter.h"

#include <algorithm>

namespace devserver::social {

void ScoreWriter::Run(ScoreReport& report) {
    Pending mine;
    mine.report = &report;
    std::unique_lock lock(m_mutex);
    m_queue.push_back(&mine);
    while (!mine.done) {
        if (m_leading) {
            m_done.wait(lock);
            continue;
        }
        m_leading = true;
        const size_t take = std::min(m_queue.size(), MAX_GROUP);
        std::vector<Pending*> group(m_queue.begin(),
                                    m_queue.begin() + static_cast<std::ptrdiff_t>(take));
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
        lock.unlock();
        RunGroup(group);
        lock.lock();
        for (Pending* p : group)
            p->done = true;
        m_leading = false;
        m_done.notify_all();
    }
    lock.unlock();
    if (mine.error)
        std::rethrow_exception(mine.error);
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
