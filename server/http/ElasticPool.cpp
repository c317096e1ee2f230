// Grow-on-demand worker pool behind the HTTP listener.
#include "server/http/ElasticPool.h"

#include <algorithm>

namespace devserver::http {

// Runs queued jobs on threads that loop in Work. One mutex guards the queue, the thread map, the
// retired handles and the idle count: enqueue adds a job and compares the queue with m_idle to
// decide whether to start a thread, and Work takes jobs until it times out or the pool stops. A
// thread that times out above the minimum moves its handle to m_retired, which a later enqueue or
// shutdown joins. Jobs and both pressure handlers run with the mutex released.
ElasticPool::ElasticPool(size_t minimum, size_t maximum, std::chrono::milliseconds idleLimit)
    : m_minimum(std::max<size_t>(minimum, 1)),
      m_maximum(std::max(maximum, std::max<size_t>(minimum, 1))),
      m_idleLimit(idleLimit) {}

ElasticPool::~ElasticPool() {
    shutdown();
}

void ElasticPool::enqueue(std::function<void()> fn) {
    std::unique_lock lock(m_mutex);
    if (m_stopping)
        return;
    ReapRetired(lock);
    m_jobs.push_back(std::move(fn));
    // Only a job that no idle thread will take starts a thread: a burst of
    // N connections onto k idle threads starts N - k.
    bool crowded = false;
    if (m_idle < m_jobs.size()) {
        if (m_threads.size() < m_maximum) {
            // The new thread blocks on m_mutex until this call releases it, so its map entry
            // exists before Work looks for it.
            std::thread worker([this] { Work(); });
            const auto id = worker.get_id();
            m_threads.emplace(id, std::move(worker));
        } else {
            crowded = true;
        }
    }
    lock.unlock();
    m_work.notify_one();
    if (crowded && m_crowded)
        m_crowded();
}

void ElasticPool::SetPressureHandlers(std::function<void()> crowded, std::function<void()> calm) {
    std::lock_guard lock(m_mutex);
    m_crowded = std::move(crowded);
    m_calm = std::move(calm);
}

void ElasticPool::shutdown() {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    lock.unlock();
    m_work.notify_all();
    lock.lock();
    std::map<std::thread::id, std::thread> threads;
    threads.swap(m_threads);
    std::vector<std::thread> retired;
    retired.swap(m_retired);
    // Workers take the mutex again after each job, so joining them with it held would deadlock.
    lock.unlock();
    for (auto& [id, thread] : threads)
        if (thread.joinable())
            thread.join();
    for (std::thread& thread : retired)
        if (thread.joinable())
            thread.join();
}

size_t ElasticPool::Threads() {
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void ElasticPool::ReapRetired(std::unique_lock<std::mutex>& lock) {
    if (m_retired.empty())
        return;
    std::vector<std::thread> retired;
    retired.swap(m_retired);
    lock.unlock();
    // A retired thread has left Work and touches nothing of ours any more.
    for (std::thread& thread : retired)
        thread.join();
    lock.lock();
}

void ElasticPool::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        const bool woken =
            m_work.wait_for(lock, m_idleLimit, [this] { return m_stopping || !m_jobs.empty(); });
        --m_idle;
        if (!woken) {
            if (m_threads.size() > m_minimum) {
                auto self = m_threads.find(std::this_thread::get_id());
                if (self != m_threads.end()) {
                    // A thread cannot join itself, so it leaves its handle for another thread to
                    // join.
                    m_retired.push_back(std::move(self->second));
                    m_threads.erase(self);
                    return;
                }
            }
            continue;
        }
        if (m_jobs.empty())
            return;  // stopping and nothing left to run
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Jobs can only be crowded while the pool is at its maximum, so calm is limited to that
        // case. An idle thread of a full pool that takes a lone job also reports calm, with no
        // crowded call before it.
        const bool calm = m_jobs.empty() && m_threads.size() >= m_maximum;
        lock.unlock();
        if (calm && m_calm)
            m_calm();
        job();
        lock.lock();
    }
}

}  // namespace devserver::http
