// The health probe's sharing: callers at the same moment get one run of the
// check between them, a result holds only for its stated time, and a check
// that stopped passing (or hangs, or throws) never reads as passing past it.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/db/SharedCheck.h"

namespace {

using devserver::SharedCheck;
using namespace std::chrono_literals;

// A clock the test moves by hand.
struct ManualClock {
    SharedCheck::Clock::time_point now = SharedCheck::Clock::now();
    std::function<SharedCheck::Clock::time_point()> Reader() {
        return [this] { return now; };
    }
};

TEST(SharedCheck, ConcurrentCallersShareOneRun) {
    ManualClock clock;
    std::atomic<int> runs{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    SharedCheck check(
        [&] {
            if (runs++ == 0)
                entered.set_value();
            released.wait();
            return true;
        },
        100ms, 10s, clock.Reader());
    std::vector<std::future<bool>> answers;
    answers.push_back(std::async(std::launch::async, [&] { return check.Ask(); }));
    entered.get_future().wait();
    // The first caller is inside the check; these come while it runs.
    for (int i = 0; i < 15; ++i)
        answers.push_back(std::async(std::launch::async, [&] { return check.Ask(); }));
    release.set_value();
    for (auto& a : answers)
        EXPECT_TRUE(a.get());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(check.Runs(), 1u);
}

TEST(SharedCheck, AResultHoldsOnlyForItsTimeFromTheEndOfItsRun) {
    ManualClock clock;
    bool passes = true;
    int runs = 0;
    SharedCheck check([&] { ++runs; return passes; }, 100ms, 1s, clock.Reader());
    struct Step {
        const char* what;
        std::chrono::milliseconds advance;
        bool passesNow;
        bool expected;
        int runsAfter;
    };
    const Step steps[] = {
        {"first ask runs the check", 0ms, true, true, 1},
        {"within its time the result is shared", 99ms, false, true, 1},
        {"at its time it is asked again, and fails", 1ms, false, false, 2},
        {"a failure is shared too", 50ms, true, false, 2},
        {"and asked again once it has aged", 50ms, true, true, 3},
    };
    for (const Step& s : steps) {
        clock.now += s.advance;
        passes = s.passesNow;
        EXPECT_EQ(check.Ask(), s.expected) << s.what;
        EXPECT_EQ(runs, s.runsAfter) << s.what;
    }
    check.Forget();
    passes = false;
    EXPECT_FALSE(check.Ask()) << "a forgotten result is not used";
    EXPECT_EQ(runs, 4);
}

TEST(SharedCheck, AHungCheckReadsAsFailingToThoseWhoWaitForIt) {
    ManualClock clock;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    std::atomic<bool> hang{false};
    SharedCheck check(
        [&] {
            if (hang.exchange(false)) {
                entered.set_value();
                released.wait();
            }
            return true;
        },
        100ms, 20ms, clock.Reader());
    // A result that held once, then aged while the next run hangs.
    EXPECT_TRUE(check.Ask());
    hang = true;
    clock.now += 100ms;
    auto stuck = std::async(std::launch::async, [&] { return check.Ask(); });
    entered.get_future().wait();
    EXPECT_FALSE(check.Ask()) << "an old pass is not reported while the new run hangs";
    release.set_value();
    EXPECT_TRUE(stuck.get());
    EXPECT_TRUE(check.Ask()) << "the hung run's late pass holds from its end";
    EXPECT_EQ(check.Runs(), 2u);
}

TEST(SharedCheck, ACheckThatThrowsFails) {
    ManualClock clock;
    SharedCheck check([]() -> bool { throw std::runtime_error("gone"); }, 100ms, 1s, clock.Reader());
    EXPECT_FALSE(check.Ask());
    EXPECT_FALSE(check.Ask());
    EXPECT_EQ(check.Runs(), 1u);
}

}  // namespace
