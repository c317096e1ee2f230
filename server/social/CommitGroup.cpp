// Group commit: the first caller to find no group running leads one with
// every work queued by then; the others wait until their work is committed
// or it is their turn to lead.
#include "server/social/CommitGroup.h"

#include <algorithm>

namespace devserver::social {

nlohmann::json CommitGroup::Run(const std::function<nlohmann::json(Connection&)>& work) {
    Pending mine;
    mine.work = &work;
    std::unique_lock lock(m_mutex);
    m_queue.push_back(&mine);
    m_finished.wait(lock, [&] { return mine.done || !m_leading; });
    if (!mine.done) {
        m_leading = true;
        std::vector<Pending*> group;
        const size_t take = std::min(m_queue.size(), MAX_GROUP);
        // Our own work is in the queue, so it is in the group: a caller that
        // leads always leaves with its answer.
        auto self = std::find(m_queue.begin(), m_queue.end(), &mine);
        if (self - m_queue.begin() >= static_cast<std::ptrdiff_t>(take))
            std::iter_swap(self, m_queue.begin());
        group.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
        lock.unlock();
        RunGroup(group);
        lock.lock();
        for (Pending* p : group)
            p->done = true;
        m_leading = false;
        lock.unlock();
        m_finished.notify_all();
    }
    if (mine.error)
        std::rethrow_exception(mine.error);
    return std::move(mine.answer);
}

void CommitGroup::RunGroup(const std::vector<Pending*>& group) {
    if (group.size() > 1) {
        try {
            m_db.Transaction([&](Connection& c) {
                for (Pending* p : group)
                    p->answer = (*p->work)(c);
            });
            return;
        } catch (...) {
            // Rolled back: each runs again alone below.
        }
    }
    for (Pending* p : group) {
        try {
            p->answer = m_db.Transaction([&](Connection& c) { return (*p->work)(c); });
        } catch (...) {
            p->error = std::current_exception();
        }
    }
}

}  // namespace devserver::social
