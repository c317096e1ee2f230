// The fixed set of threads that run whole requests. Its queue is bounded in
// jobs and in bytes, so a flood waits in the kernel's backlog or is told to
// come back, instead of growing the service's memory without end.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace devserver::http {

class WorkerPool {
public:
    // `threads` workers; at most `maxJobs` jobs and `maxBytes` of their
    // declared sizes wait at once.
    WorkerPool(size_t threads, size_t maxJobs, size_t maxBytes);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `job` (weighing `bytes`); false, without queueing it, when the
    // queue is full or the pool has stopped.
    bool TryPost(std::function<void()> job, size_t bytes);
    // Queues `job` past the bounds: for work the service already promised
    // (the answer of a held request), whose number is bounded elsewhere.
    // False only once the pool has stopped.
    bool PostPromised(std::function<void()> job);
    // Drops what is still queued (its connections are gone with the loop)
    // and joins every worker once its job ends. Idempotent.
    void Shutdown();

    size_t Threads() const { return m_threads.size(); }
    // Jobs waiting now.
    size_t Queued();

private:
    struct Job {
        std::function<void()> run;
        size_t bytes;
    };
    void Work();

    const size_t m_maxJobs;
    const size_t m_maxBytes;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_jobs;
    size_t m_bytes = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace devserver::http
