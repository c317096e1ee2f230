// The workers' wake-ups: the poster wakes at most one sleeper per burst and
// the workers that take jobs wake the rest, so no job may be left waiting
// while workers sleep, and a burst of jobs that block must reach every
// worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "server/http/WorkerPool.h"

namespace {

using devserver::http::WorkerPool;
using namespace std::chrono_literals;

// Counts down to zero; Wait says whether it got there in time.
class Countdown {
public:
    explicit Countdown(int count) : m_count(count) {}
    void Done() {
        std::lock_guard lock(m_mutex);
        if (--m_count == 0)
            m_zero.notify_all();
    }
    bool Wait(std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        return m_zero.wait_for(lock, limit, [&] { return m_count <= 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_zero;
    int m_count;
};

TEST(WorkerPool, ABurstOfBlockingJobsReachesEveryWorker) {
    // Each job waits until all of them run at once: only a pool that woke
    // every sleeper for the burst ends it.
    for (size_t threads : {2u, 8u, 16u}) {
        WorkerPool pool(threads, 1024, 1 << 20);
        // Let every worker spin out and sleep first.
        std::this_thread::sleep_for(5ms);
        Countdown running(static_cast<int>(threads));
        Countdown finished(static_cast<int>(threads));
        for (size_t i = 0; i < threads; ++i)
            ASSERT_TRUE(pool.TryPost(
                [&] {
                    running.Done();
                    running.Wait(30s);
                    finished.Done();
                },
                1));
        EXPECT_TRUE(finished.Wait(30s)) << threads << " workers: a job waited while workers slept";
    }
}

TEST(WorkerPool, EveryJobOfManyBurstsFromSeveralPostersRuns) {
    // Bursts of short jobs with pauses between them, so that workers go to
    // sleep and are woken again many times over.
    WorkerPool pool(8, 1 << 16, 1 << 30);
    constexpr int POSTERS = 3, BURSTS = 200, EACH = 20;
    Countdown done(POSTERS * BURSTS * EACH);
    std::atomic<int> refused{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < POSTERS; ++p)
        posters.emplace_back([&, p] {
            for (int b = 0; b < BURSTS; ++b) {
                for (int j = 0; j < EACH; ++j) {
                    const bool taken = (b + j) % 3 == p % 3
                                           ? pool.PostPromised([&] { done.Done(); })
                                           : pool.TryPost([&] { done.Done(); }, 1);
                    if (!taken) {
                        ++refused;
                        done.Done();
                    }
                }
                if (b % 10 == 0)
                    std::this_thread::sleep_for(200us);
            }
        });
    for (auto& t : posters)
        t.join();
    EXPECT_TRUE(done.Wait(30s)) << "jobs were left in the queue";
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(pool.Queued(), 0u);
}

}  // namespace
