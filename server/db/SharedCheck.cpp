// One run of a check at a time, its result shared for a short while.
#include "server/db/SharedCheck.h"

namespace devserver {

SharedCheck::SharedCheck(std::function<bool()> check, std::chrono::milliseconds valid,
                         std::chrono::milliseconds wait, std::function<Clock::time_point()> now)
    : m_check(std::move(check)), m_valid(valid), m_wait(wait), m_now(std::move(now)) {}

bool SharedCheck::Ask() {
    std::unique_lock lock(m_mutex);
    if (m_haveResult && m_now() - m_endedAt < m_valid)
        return m_result;
    if (m_running) {
        // Someone is asking already: its answer is ours too.
        const uint64_t before = m_runs;
        if (!m_done.wait_for(lock, m_wait, [&] { return m_runs != before; }))
            return false;
        return m_result;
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
    m_result = result;
    m_haveResult = true;
    m_endedAt = m_now();
    ++m_runs;
    lock.unlock();
    m_done.notify_all();
    return result;
}

void SharedCheck::Forget() {
    std::lock_guard lock(m_mutex);
    m_haveResult = false;
}

uint64_t SharedCheck::Runs() {
    std::lock_guard lock(m_mutex);
    return m_runs;
}

}  // namespace devserver
