// The back-off of failed logins and the budget of password hashes, each on
// its own with a clock and threads the test controls.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/store/HashBudget.h"
#include "server/store/LoginThrottle.h"

namespace {

using devserver::HashBudget;
using devserver::LoginThrottle;

TEST(LoginThrottle, FreeFailuresThenALockThatDoublesUpToItsCeilingAndASuccessClearsIt) {
    int64_t now = 1000;
    LoginThrottle::Rules rules;
    rules.failuresToLock = 3;
    rules.firstLockSeconds = 2;
    rules.maxLockSeconds = 16;
    LoginThrottle throttle(rules, [&] { return now; });
    // The wait after each failure in a row.
    const int64_t expected[] = {0, 0, 2, 4, 8, 16, 16, 16};
    for (int64_t wait : expected) {
        throttle.Failed("ann");
        EXPECT_EQ(throttle.WaitSeconds("ann"), wait) << "after a failure at " << now;
        EXPECT_EQ(throttle.WaitSeconds("ben"), 0);  // others are not held back
        now += wait;
        EXPECT_EQ(throttle.WaitSeconds("ann"), 0);
    }
    throttle.Succeeded("ann");
    for (int i = 0; i < 2; ++i) throttle.Failed("ann");
    EXPECT_EQ(throttle.WaitSeconds("ann"), 0) << "a success starts the count again";
    // Failures long past count no more.
    now += rules.forgetSeconds;
    throttle.Failed("ann");
    EXPECT_EQ(throttle.WaitSeconds("ann"), 0);
}

TEST(LoginThrottle, AFloodOfNewKeysStaysWithinTheBoundAndKeepsTheLockUnderAttack) {
    int64_t now = 1000;
    LoginThrottle::Rules rules;
    rules.failuresToLock = 2;
    rules.maxKeys = 1000;
    LoginThrottle throttle(rules, [&] { return now; });
    for (int i = 0; i < 3; ++i) throttle.Failed("victim");
    ASSERT_GT(throttle.WaitSeconds("victim"), 0);
    // One failure per name, as a guesser trying each name once would.
    for (int i = 0; i < 20000; ++i) {
        throttle.Failed("flood-" + std::to_string(i));
        ASSERT_LE(throttle.Size(), rules.maxKeys);
    }
    EXPECT_GT(throttle.WaitSeconds("victim"), 0);
}

TEST(HashBudget, HashesPastTheBudgetWaitForARunningOneAndALoneHashAlwaysRuns) {
    HashBudget budget(100);
    auto first = budget.Take(60, std::chrono::seconds(5));
    ASSERT_TRUE(first);
    {
        auto second = budget.Take(40, std::chrono::seconds(5));
        ASSERT_TRUE(second);
        EXPECT_EQ(budget.InUse(), 100u);
        // No room for a third: it gives up after its patience.
        EXPECT_FALSE(budget.Take(10, std::chrono::milliseconds(1)));
    }
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        auto third = budget.Take(60, std::chrono::seconds(60));
        got = static_cast<bool>(third);
    });
    while (budget.Waiting() == 0) std::this_thread::yield();
    EXPECT_FALSE(got);
    { auto released = std::move(first); }
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(budget.InUse(), 0u);
    EXPECT_EQ(budget.PeakInUse(), 100u);
    // One hash dearer than the whole budget still runs, alone.
    auto dear = budget.Take(500, std::chrono::seconds(5));
    EXPECT_TRUE(dear);
}

}  // namespace
