// One thread per running rebuild; few boards, rarely.
#include "server/social/BackgroundRebuilds.h"

namespace devserver::social {

BackgroundRebuilds::~BackgroundRebuilds() {
    std::vector<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (Worker& w : workers)
        w.thread.join();
}

void BackgroundRebuilds::Start(const BoardId& board, std::function<void()> rebuild) {
    std::lock_guard lock(m_mutex);
    if (!m_running.insert(board).second)
        return;
    m_behind.store(m_running.size(), std::memory_order_relaxed);
    // Threads that ended are joined here, so they never pile up.
    for (auto it = m_workers.begin(); it != m_workers.end();)
        if (it->ended->load()) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, board, ended, rebuild = std::move(rebuild)] {
        try {
            rebuild();
        } catch (const std::exception&) {
            // Still behind: the next read that notices starts it again.
        }
        std::lock_guard done(m_mutex);
        m_running.erase(board);
        m_behind.store(m_running.size(), std::memory_order_relaxed);
        ended->store(true);
    });
    m_workers.push_back({std::move(thread), ended});
}

size_t BackgroundRebuilds::Behind() {
    return m_behind.load(std::memory_order_relaxed);
}

}  // namespace devserver::social
