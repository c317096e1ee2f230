// One run of a check at a time, its result shared for a short while.
#include "server/db/SharedCheck.h"

namespace devserver {

SharedCheck::SharedCheck(std::function<bool()> check, std::chrono::milliseconds valid,
                         std::chrono::milliseconds wait, std::function<Clock::time_point()> now)
    : m_check(std::move(check)), m_valid(valid), m_wait(wait), m_now(std::move(now)) {}

bool SharedCheck::Ask() {
    if (Nanos(m_now()) < m_holdsUntil.load(std::memory_order_acquire))
        return m_result.load(std::memory_order_relaxed);
    std::unique_lock lock(m_mutex);
    // A run may have ended while this caller waited for the lock.
    if (Nanos(m_now()) < m_holdsUntil.load(std::memory_order_acquire))
        return m_result.load(std::memory_order_relaxed);
    if (m_running) {
        // Someone is asking already: its answer is ours too.
        const uint64_t before = m_runs;
        if (!m_done.wait_for(lock, m_wait, [&] { return m_runs != before; }))
            return false;
        return m_result.load(std::memory_order_relaxed);
    }
    m_running = true;
    lock.unlock();
    bool result = false;
    try {
        result = m_check();
    } catch (...) {
        result = false;
    }
    lock.lock();
    m_running = false;
    m_result.store(result, std::memory_order_relaxed);
    m_holdsUntil.store(Nanos(m_now() + m_valid), std::memory_order_release);
    ++m_runs;
    lock.unlock();
    m_done.notify_all();
    return result;
}

void SharedCheck::Forget() {
    std::lock_guard lock(m_mutex);
    m_holdsUntil.store(INT64_MIN, std::memory_order_release);
}

uint64_t SharedCheck::Runs() {
    std::lock_guard lock(m_mutex);
    return m_runs;
}

}  // namespace devserver
