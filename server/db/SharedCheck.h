// A yes-or-no check that many threads ask at once (the health probe): one
// caller runs it and the others share its result instead of queueing for
// their own run. A result holds for `valid` from the moment its run ended;
// callers that come while a run is under way and no result holds wait for
// that run (at most `wait`, then the answer is false). So "true" always
// means the check passed within the last `valid`.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cstdint>
#include <functional>
#include <mutex>

namespace devserver {

class SharedCheck {
public:
    using Clock = std::chrono::steady_clock;

    SharedCheck(std::function<bool()> check, std::chrono::milliseconds valid, std::chrono::milliseconds wait,
                std::function<Clock::time_point()> now = Clock::now);

    // The check's latest result that still holds, or a new run's. The check
    // itself must not throw.
    bool Ask();
    // Drops the result that holds, so that the next Ask runs the check.
    void Forget();
    // Runs of the check so far (tests, metrics).
    uint64_t Runs();

private:
    const std::function<bool()> m_check;
    const std::chrono::milliseconds m_valid;
    const std::chrono::milliseconds m_wait;
    const std::function<Clock::time_point()> m_now;
    static int64_t Nanos(Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }
    // While a result holds it is read without the lock: until when it holds
    // (steady nanoseconds; the lowest value when none does), and what it is.
    std::atomic<int64_t> m_holdsUntil{INT64_MIN};
    std::atomic<bool> m_result{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_running = false;
    uint64_t m_runs = 0;
};

}  // namespace devserver
