// Fixed workers over one bounded queue.
#include "server/http/WorkerPool.h"

namespace devserver::http {

WorkerPool::WorkerPool(size_t threads, size_t maxJobs, size_t maxBytes)
    : m_maxJobs(maxJobs), m_maxBytes(maxBytes) {
    m_threads.reserve(threads);
    for (size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
    Shutdown();
}

bool WorkerPool::TryPost(std::function<void()> job, size_t bytes) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_jobs.size() >= m_maxJobs ||
            (!m_jobs.empty() && m_bytes + bytes > m_maxBytes))
            return false;
        m_bytes += bytes;
        m_jobs.push_back({std::move(job), bytes});
    }
    m_ready.notify_one();
    return true;
}

bool WorkerPool::PostPromised(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_jobs.push_back({std::move(job), 0});
    }
    m_ready.notify_one();
    return true;
}

size_t WorkerPool::Queued() {
    std::lock_guard lock(m_mutex);
    return m_jobs.size();
}

void WorkerPool::Shutdown() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_jobs);
        m_bytes = 0;
    }
    m_ready.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
}

void WorkerPool::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_bytes -= job.bytes;
        }
        job.run();
    }
}

}  // namespace devserver::http
