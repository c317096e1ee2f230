// The listener's worker pool: every job starts even while earlier ones block,
// up to the maximum; the extra threads go again when idle; shutting down
// runs what was queued; a full pool says so, and says when it is not.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/http/ElasticPool.h"

namespace {

using devserver::http::ElasticPool;
using namespace std::chrono_literals;

// Waits up to 10 s for `done`; false when it never came true.
template <typename F>
bool Eventually(F done) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Jobs that block until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};

    std::function<void()> Job() {
        return [this] {
            ++started;
            std::unique_lock lock(mutex);
            opened.wait(lock, [this] { return open; });
            ++finished;
        };
    }
    void Open() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

TEST(ElasticPool, GrowsPastBlockedJobsAndShrinksBackWhenIdle) {
    ElasticPool pool(2, 16, 100ms);
    Gate gate;
    for (int i = 0; i < 12; ++i)
        pool.enqueue(gate.Job());
    EXPECT_TRUE(Eventually([&] { return gate.started == 12; })) << gate.started << " of 12 started";
    EXPECT_EQ(pool.Threads(), 12u);
    gate.Open();
    EXPECT_TRUE(Eventually([&] { return gate.finished == 12; }));
    EXPECT_TRUE(Eventually([&] { return pool.Threads() == 2; }))
        << pool.Threads() << " threads stayed";
    // Retired threads are joined, and the pool still works afterwards.
    std::atomic<int> ran{0};
    for (int i = 0; i < 5; ++i)
        pool.enqueue([&] { ++ran; });
    EXPECT_TRUE(Eventually([&] { return ran == 5; }));
    pool.shutdown();
}

TEST(ElasticPool, AtItsMaximumJobsQueueAndThePoolSaysItIsCrowded) {
    ElasticPool pool(1, 3);
    std::atomic<int> crowded{0}, calm{0};
    pool.SetPressureHandlers([&] { ++crowded; }, [&] { ++calm; });
    Gate gate;
    for (int i = 0; i < 5; ++i)
        pool.enqueue(gate.Job());
    EXPECT_TRUE(Eventually([&] { return gate.started == 3; }));
    EXPECT_EQ(gate.started, 3) << "more threads than the maximum";
    EXPECT_EQ(crowded, 2);
    gate.Open();
    EXPECT_TRUE(Eventually([&] { return gate.finished == 5; }));
    EXPECT_GE(calm, 1);
    pool.shutdown();
}

TEST(ElasticPool, ShutdownRunsWhatWasQueued) {
    std::atomic<int> ran{0};
    {
        ElasticPool pool(1, 1);
        Gate gate;
        pool.enqueue(gate.Job());
        for (int i = 0; i < 4; ++i)
            pool.enqueue([&] { ++ran; });
        ASSERT_TRUE(Eventually([&] { return gate.started == 1; }));
        std::thread opener([&] {
            std::this_thread::sleep_for(50ms);
            gate.Open();
        });
        pool.shutdown();
        opener.join();
    }
    EXPECT_EQ(ran, 4);
}

}  // namespace
