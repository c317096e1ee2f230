// Generation counter and condition variable behind the page's long polls.
#include "server/social/EventHub.h"

namespace devserver::social {

uint64_t EventHub::Generation() {
    std::lock_guard lock(m_mutex);
    return m_generation;
}

void EventHub::Notify() {
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
    }
    m_changed.notify_all();
}

bool EventHub::Wait(uint64_t seen, std::chrono::milliseconds limit, const std::function<bool()>& stop) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(m_mutex);
    while (m_generation == seen) {
        if (stop && stop()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Short slices, so that a stopping service is never held up long.
        const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(200));
        m_changed.wait_for(lock, slice);
    }
    return true;
}

}  // namespace devserver::social
