// Generation counter and condition variable behind the page's long polls.
#include "server/social/EventHub.h"

#include <vector>

namespace devserver::social {

uint64_t EventHub::Generation() {
    std::lock_guard lock(m_mutex);
    return m_generation;
}

EventHub::~EventHub() {
    if (m_broadcasts)
        m_broadcasts->Unsubscribe(m_subscription);
}

void EventHub::ConnectThrough(Broadcasts& broadcasts, const std::string& channel) {
    m_broadcasts = &broadcasts;
    m_channel = channel;
    m_subscription = broadcasts.Subscribe(channel, [this](const std::string&) { WakeHere(); });
}

void EventHub::Notify() {
    WakeHere();
    if (!m_broadcasts)
        return;
    try {
        m_broadcasts->Publish(m_channel);
    } catch (const std::exception&) {
        // The news is stored; the other services' polls find it when their
        // wait ends or their listener reconnects.
    }
}

int EventHub::Waiters() {
    std::lock_guard lock(m_mutex);
    return m_waiting + static_cast<int>(m_wakes.size());
}

uint64_t EventHub::WakeOnNews(uint64_t seen, std::function<void()> wake) {
    bool already = false;
    uint64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextWake++;
        m_wakes.emplace(id, wake);
        already = m_generation != seen;
    }
    if (already)
        wake();
    return id;
}

void EventHub::Forget(uint64_t id) {
    std::lock_guard lock(m_mutex);
    m_wakes.erase(id);
}

void EventHub::WakeHere() {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        wakes.reserve(m_wakes.size());
        for (const auto& [id, wake] : m_wakes)
            wakes.push_back(wake);
    }
    m_changed.notify_all();
    // Outside the lock: a wake may lead to a Forget on another thread.
    for (const auto& wake : wakes)
        wake();
}

bool EventHub::Wait(uint64_t seen, std::chrono::milliseconds limit, const std::function<bool()>& stop) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    struct Leave {
        int& waiting;
        ~Leave() { --waiting; }  // runs while the lock is still held
    } leave{m_waiting};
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
