// The first caller to find no group running leads one with every write
// queued by then; the others wait until theirs is committed or they lead.
#include "server/store/GroupWriter.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace devserver {

void GroupWriter::Run(const std::function<void(Connection&)>& write) {
    Pending mine;
    mine.write = &write;
    std::unique_lock lock(m_mutex);
    m_queue.push_back(&mine);
    if (m_leading && m_spin.count() > 0) {
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + m_spin;
        while ((!mine.done && m_leading) && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        lock.lock();
    }
    m_finished.wait(lock, [&] { return mine.done || !m_leading; });
    if (!mine.done) {
        m_leading = true;
        const size_t take = std::min(m_queue.size(), MAX_GROUP);
        // Our own write goes in the group, so a leader leaves with it done.
        auto self = std::find(m_queue.begin(), m_queue.end(), &mine);
        if (self - m_queue.begin() >= static_cast<std::ptrdiff_t>(take))
            std::iter_swap(self, m_queue.begin());
        std::vector<Pending*> group(m_queue.begin(),
                                    m_queue.begin() + static_cast<std::ptrdiff_t>(take));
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
}

void GroupWriter::RunGroup(const std::vector<Pending*>& group) {
    if (group.size() > 1) {
        try {
            m_db.Transaction([&](Connection& c) {
                for (Pending* p : group)
                    (*p->write)(c);
            });
            return;
        } catch (...) {
            // Rolled back: each runs again alone below.
        }
    }
    for (Pending* p : group) {
        try {
            m_db.Transaction([&](Connection& c) { (*p->write)(c); });
        } catch (...) {
            p->error = std::current_exception();
        }
    }
}

}  // namespace devserver
