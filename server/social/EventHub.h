// Wakes the long polls of the page when something new was written (a chat
// message or a notice), so that they answer at once instead of at time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace devserver::social {

class EventHub {
public:
    // The current generation; a poll remembers it before it reads.
    uint64_t Generation();
    // Something new was stored: wake every waiter.
    void Notify();
    // Waits until the generation moves past `seen`, `limit` passes, or
    // `stop` returns true (checked a few times a second). True when woken
    // by news.
    bool Wait(uint64_t seen, std::chrono::milliseconds limit, const std::function<bool()>& stop);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_generation = 0;
};

}  // namespace devserver::social
