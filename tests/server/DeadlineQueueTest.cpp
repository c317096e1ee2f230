// The event loop's lazy deadlines: each one fires once, at its latest time,
// and moving one later with every request adds nothing to the queue.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "server/http/DeadlineQueue.h"

namespace {

using devserver::http::DeadlineQueue;
using Seconds = std::chrono::seconds;

TEST(DeadlineQueue, EachDeadlineFiresOnceAtItsLastSetting) {
    const DeadlineQueue::TimePoint start = DeadlineQueue::Clock::now();
    // A default TimePoint stands for no deadline, so a negative number of seconds clears the slot.
    auto at = [&](int s) { return s < 0 ? DeadlineQueue::TimePoint{} : start + Seconds(s); };
    struct Case {
        const char* name;
        std::vector<int> settings;  // seconds from start, -1 clears
        int firesAt;                // -1: never
    };
    // Settings are applied in order and only the last one counts. With {60, 10, 30} nothing may
    // fire at 10 or 60, although both were set at some point.
    const Case cases[] = {
        {"moved later", {10, 60}, 60},
        {"moved earlier", {60, 10}, 10},
        {"moved earlier then later again", {60, 10, 30}, 30},
        {"cleared", {10, -1}, -1},
        {"cleared, then set past the old entry", {10, -1, 30}, 30},
        {"cleared, then set before the old entry", {30, -1, 10}, 10},
        {"set to the same time twice", {20, 20}, 20},
    };
    for (const Case& c : cases) {
        DeadlineQueue queue;
        DeadlineQueue::Slot slot;
        for (int s : c.settings)
            queue.Set(7, slot, at(s));
        std::vector<int> fired;
        // Time is passed in, so 100 seconds run without waiting. Going on past 60, the latest
        // setting in the table, would show a second firing from an older one.
        for (int now = 0; now <= 100; ++now)
            queue.RunDue(
                at(now), [&](uint64_t id) { return id == 7 ? &slot : nullptr; },
                [&](uint64_t) { fired.push_back(now); });
        if (c.firesAt < 0)
            EXPECT_TRUE(fired.empty()) << c.name;
        else
            EXPECT_EQ(fired, std::vector<int>{c.firesAt}) << c.name;
        // Entries left by moved or cleared deadlines must be gone too once their time has passed.
        EXPECT_EQ(queue.Queued(), 0u) << c.name;
    }
}

TEST(DeadlineQueue, AConnectionThatIsGoneNeverFiresAndOthersStillDo) {
    const auto start = DeadlineQueue::Clock::now();
    DeadlineQueue queue;
    std::map<uint64_t, DeadlineQueue::Slot> slots;
    for (uint64_t id = 1; id <= 3; ++id)
        queue.Set(id, slots[id], start + Seconds(id));
    // The slot goes without its deadline being cleared. The queue learns of it only when the
    // lookup returns nullptr, and must then skip that id and carry on with 3.
    slots.erase(2);
    std::vector<uint64_t> fired;
    queue.RunDue(
        start + Seconds(5),
        [&](uint64_t id) {
            auto it = slots.find(id);
            return it == slots.end() ? nullptr : &it->second;
        },
        [&](uint64_t id) { fired.push_back(id); });
    EXPECT_EQ(fired, (std::vector<uint64_t>{1, 3}));
}

TEST(DeadlineQueue, MovingADeadlineLaterEveryRequestQueuesNothingMore) {
    const auto start = DeadlineQueue::Clock::now();
    DeadlineQueue queue;
    DeadlineQueue::Slot slot;
    // An idle deadline pushed on by each of 100,000 requests, cleared while
    // each one runs, as a busy keep-alive connection does.
    for (int i = 0; i < 100'000; ++i) {
        // Clearing and setting again must reuse what is queued; an entry per Set would leave
        // 100,000 or more here.
        queue.Set(1, slot, {});
        queue.Set(1, slot, start + Seconds(60) + std::chrono::microseconds(i));
    }
    EXPECT_EQ(queue.Queued(), 1u);
    int fired = 0;
    // The first setting was exactly 60 s, but the last is 60 s plus 99,999 microseconds. A run at
    // 60 s must therefore see the later time in the slot and keep the deadline, which the run at
    // 61 s then fires once.
    queue.RunDue(start + Seconds(60), [&](uint64_t) { return &slot; }, [&](uint64_t) { ++fired; });
    EXPECT_EQ(fired, 0) << "fired before its last setting";
    queue.RunDue(start + Seconds(61), [&](uint64_t) { return &slot; }, [&](uint64_t) { ++fired; });
    EXPECT_EQ(fired, 1);
}

}  // namespace
