// The worker threads of the HTTP listener: a pool that grows when every
// worker is busy (held long polls, slow clients) instead of queueing new
// connections behind them, and shrinks back when the rush is over.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace devserver::http {

class ElasticPool : public httplib::TaskQueue {
public:
    // Keeps `minimum` threads, starts more up to `maximum` when a job finds
    // no idle one, and lets the extra ones go after `idleLimit` without work.
    ElasticPool(size_t minimum, size_t maximum,
                std::chrono::milliseconds idleLimit = std::chrono::seconds(30));
    ~ElasticPool() override;

    void enqueue(std::function<void()> fn) override;
    // Runs the jobs already queued, then joins every thread.
    void shutdown() override;

    // Threads alive now (for tests and the benchmark).
    size_t Threads();

    // `crowded` runs when a job has to wait because every thread is busy and
    // no more may start; `calm` when the last waiting job found a thread.
    // Both run without the pool's lock held. Set them before the first job.
    void SetPressureHandlers(std::function<void()> crowded, std::function<void()> calm);

private:
    void Work();
    // Joins the threads that retired; call with the lock held.
    void ReapRetired(std::unique_lock<std::mutex>& lock);

    const size_t m_minimum;
    const size_t m_maximum;
    const std::chrono::milliseconds m_idleLimit;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::deque<std::function<void()>> m_jobs;
    std::map<std::thread::id, std::thread> m_threads;
    std::vector<std::thread> m_retired;
    size_t m_idle = 0;
    bool m_stopping = false;
    std::function<void()> m_crowded;
    std::function<void()> m_calm;
};

}  // namespace devserver::http
