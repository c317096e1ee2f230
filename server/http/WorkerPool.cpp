// Fixed workers over one bounded queue.
#include "server/http/WorkerPool.h"

#include <chrono>

namespace devserver::http {
namespace {

// How long a worker that ran out of jobs looks for the next one before it
// sleeps, and how many look at once.
constexpr auto SPIN = std::chrono::microseconds(50);
constexpr size_t MAX_SPINNING = 2;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

WorkerPool::WorkerPool(size_t threads, size_t maxJobs, size_t maxBytes,
                       const std::function<void()>& atStart)
    : m_maxJobs(maxJobs), m_maxBytes(maxBytes) {
    m_threads.reserve(threads);
    for (size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this, atStart] {
            if (atStart)
                atStart();
            Work();
        });
}

WorkerPool::~WorkerPool() {
    Shutdown();
}

bool WorkerPool::TryPost(std::function<void()> job, size_t bytes) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_jobs.size() >= m_maxJobs ||
            (!m_jobs.empty() && m_bytes + bytes > m_maxBytes))
            return false;
        m_bytes += bytes;
        m_jobs.push_back({std::move(job), bytes});
        m_waiting.store(m_jobs.size(), std::memory_order_release);
        wake = WakeOneLocked();
    }
    if (wake)
        m_ready.notify_one();
    return true;
}

bool WorkerPool::PostPromised(std::function<void()> job) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_jobs.push_back({std::move(job), 0});
        m_waiting.store(m_jobs.size(), std::memory_order_release);
        wake = WakeOneLocked();
    }
    if (wake)
        m_ready.notify_one();
    return true;
}

bool WorkerPool::WakeOneLocked() {
    // A spinning worker, or one woken already, takes the job; the worker
    // that takes it wakes more if more wait. So the poster (the event loop)
    // makes at most one wake-up call per burst of jobs, however many came.
    if (m_sleeping <= m_waking || m_spinning > 0 || m_waking > 0)
        return false;
    ++m_waking;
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
        m_waiting.store(0, std::memory_order_release);
        m_bytes = 0;
    }
    m_ready.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
}

bool WorkerPool::Take(Job& job) {
    std::unique_lock lock(m_mutex);
    bool spun = false;
    for (;;) {
        if (m_stopping)
            return false;
        if (!m_jobs.empty()) {
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_waiting.store(m_jobs.size(), std::memory_order_release);
            m_bytes -= job.bytes;
            // Jobs still wait beyond those who will take them: wake up to two
            // more sleepers, so a burst spreads over the pool in a few steps.
            size_t wake = 0;
            while (wake < 2 && m_sleeping > m_waking && m_jobs.size() > m_spinning + m_waking) {
                ++m_waking;
                ++wake;
            }
            lock.unlock();
            for (size_t i = 0; i < wake; ++i)
                m_ready.notify_one();
            return true;
        }
        if (!spun && m_spinning < MAX_SPINNING) {
            // Counted as spinning until the lock is taken again, so a poster
            // that sees the count knows this worker will look at the queue.
            ++m_spinning;
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + SPIN;
            for (unsigned i = 1; m_waiting.load(std::memory_order_acquire) == 0; ++i) {
                Pause();
                if (i % 64 == 0 && std::chrono::steady_clock::now() >= until)
                    break;
            }
            lock.lock();
            --m_spinning;
            spun = true;
            continue;
        }
        ++m_sleeping;
        m_ready.wait(lock);
        --m_sleeping;
        // Woken for a job (or spuriously: then no wake is owed to it).
        if (m_waking > 0)
            --m_waking;
        spun = false;
    }
}

void WorkerPool::Work() {
    Job job;
    while (Take(job)) {
        job.run();
        job = Job{};
    }
}

}  // namespace devserver::http
