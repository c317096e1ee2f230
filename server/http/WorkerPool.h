// The fixed set of threads that run whole requests. Its queue is bounded in
// jobs and in bytes, so a flood waits in the kernel's backlog or is told to
// come back, instead of growing the service's memory without end.
// A worker that finishes a job looks for the next one for a few tens of
// microseconds before it sleeps (at most two do at a time): under load the
// next job is taken without a wake-up, which would cost the event loop a
// system call and the job a trip through the scheduler. The poster wakes at
// most one sleeper per burst; the workers that take jobs wake the rest.
#pragma once

#include <atomic>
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
    // declared sizes wait at once. Each worker runs `atStart` (if any) on
    // its own thread before its first job.
    WorkerPool(size_t threads, size_t maxJobs, size_t maxBytes,
               const std::function<void()>& atStart = {});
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
    // The next job, or false once the pool stops.
    bool Take(Job& job);
    // Whether a poster should wake a sleeper for the job it queued (under
    // the lock); counts the wake when so.
    bool WakeOneLocked();

    const size_t m_maxJobs;
    const size_t m_maxBytes;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_jobs;
    // How many jobs wait, for the spinning workers to watch without the lock.
    std::atomic<size_t> m_waiting{0};
    // Workers looking for a job without sleeping, and workers asleep.
    size_t m_spinning = 0;
    size_t m_sleeping = 0;
    // Sleepers told to wake that have not taken the lock again yet.
    size_t m_waking = 0;
    size_t m_bytes = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace devserver::http
