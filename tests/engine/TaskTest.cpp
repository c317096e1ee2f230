// Tasks: the first segment runs at once, waits resume on later frames,
// awaiting another task, the host's destruction ends them, exceptions end
// only their own task.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Task.h"
#include "quorvel/engine/core/Time.h"
#include "tests/support/EngineTest.h"

using namespace quorvel::engine;

namespace {

class TaskTest : public testsupport::EngineTest {};

// The log is held by reference across the waits, so the caller's vector must outlive the task.
Task Steps(std::vector<std::string>& log) {
    log.push_back("first");
    co_await NextFrame{};
    log.push_back("next-frame");
    co_await Wait(0.5f);
    log.push_back("after-wait");
}

TEST_F(TaskTest, FirstSegmentRunsInsideStartThenLaterFrames) {
    std::vector<std::string> log;
    GameObject* host = GameObject::Create("host");
    host->StartTask(Steps(log));
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    RunFrames(1, 0.1f);
    EXPECT_EQ(log.back(), "next-frame");
    RunFrames(4, 0.1f);  // 0.4 s of the 0.5 s wait
    EXPECT_EQ(log.back(), "next-frame");
    // The wait began inside the first frame, whose 0.1 s therefore does not count. This is the
    // fifth frame after it, and 5 x 0.1 s reaches the 0.5 s.
    RunFrames(1, 0.1f);
    EXPECT_EQ(log.back(), "after-wait");
    EXPECT_EQ(host->RunningTasks(), 0u);
}

Task Realtime(bool& done) {
    co_await WaitRealtime(1.0);
    done = true;
}

TEST_F(TaskTest, RealtimeWaitsFollowTheClockNotGameTime) {
    bool done = false;
    GameObject::Create("h")->StartTask(Realtime(done));
    clock->Advance(1.0);  // real time passes without game time (a stalled frame)
    // The frame carries no game time, so only the second added to the clock can have ended the
    // wait.
    Loop::Frame(0.0f);
    EXPECT_TRUE(done);
}

TEST_F(TaskTest, AZeroWaitStillResumesOnALaterFrame) {
    struct Starter : Component {
        int phase = 0;
        void Update() override {
            // The task sets phase to 1 before StartTask returns, so later updates do not start a
            // second one.
            if (phase == 0) StartTask(Go(phase));
        }
        static Task Go(int& phase) {
            phase = 1;
            co_await Wait(0);
            phase = 2;
        }
    };
    auto* s = GameObject::Create("s")->AddComponent<Starter>();
    RunFrames(1);
    // If a wait of zero resumed within the same frame, phase would already be 2 here.
    EXPECT_EQ(s->phase, 1);
    RunFrames(1);
    EXPECT_EQ(s->phase, 2);
}

Task Child(int& value) {
    co_await Wait(0.2f);
    value = 42;
}

Task Parent(int& value, bool& after) {
    // The parent stays suspended until the child has run to its end, so the value it compares is
    // already written.
    co_await Child(value);
    after = value == 42;
}

TEST_F(TaskTest, AwaitingATaskContinuesWhenItEnds) {
    int value = 0;
    bool after = false;
    GameObject::Create("h")->StartTask(Parent(value, after));
    RunFrames(1, 0.1f);
    EXPECT_FALSE(after);
    // The child's 0.2 s are over after two of the three frames; the third leaves room for the
    // parent to continue.
    RunFrames(2, 0.1f);
    EXPECT_TRUE(after);
}

Task Forever(int& ticks) {
    while (true) {
        co_await NextFrame{};
        ++ticks;
    }
}

TEST_F(TaskTest, DestroyingTheHostEndsItsTasksAndTheirChildren) {
    int ticks = 0, value = 0;
    bool after = false;
    GameObject* host = GameObject::Create("h");
    host->StartTask(Forever(ticks));
    host->StartTask(Parent(value, after));
    RunFrames(1, 0.01f);
    EXPECT_EQ(ticks, 1);
    GameObject::Destroy(host);
    // 30 x 0.01 s is 0.3 s, longer than the child's wait of 0.2 s, so a child that had survived
    // its parent would have set the value by now.
    RunFrames(30, 0.01f);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(value, 0) << "the awaited child ended with its parent";
}

Task Throws(bool& reached) {
    // Waiting first moves the throw out of StartTask and into a later frame, where the engine has
    // to deal with it.
    co_await NextFrame{};
    throw std::runtime_error("task failed");
    reached = true;
}

TEST_F(TaskTest, AnEscapingExceptionIsLoggedAndEndsThatTaskOnly) {
    LogCapture log;
    bool reached = false;
    int ticks = 0;
    GameObject* host = GameObject::Create("h");
    host->StartTask(Throws(reached));
    host->StartTask(Forever(ticks));
    RunFrames(3);
    EXPECT_FALSE(reached);
    // The counter advanced in all three frames, including the one in which its neighbour on the
    // same host threw.
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(log.Contains("task failed"));
    EXPECT_EQ(host->RunningTasks(), 1u);
}

TEST_F(TaskTest, ThousandsOfWaitingTasksWakeAtTheirOwnTimes) {
    std::vector<int> woke(1000, 0);
    GameObject* host = GameObject::Create("h");
    // i % 10 + 1 spreads the waits evenly: 100 tasks each for 0.1 s, 0.2 s and so on up to 1.0 s.
    // Five frames of 0.1 s therefore wake 5 x 100 = 500.
    for (int i = 0; i < 1000; ++i) {
        // The lambda object is gone after this statement while its coroutine lives on, so it
        // captures nothing. Parameters are kept in the coroutine itself, and slot stays valid
        // because the vector is never resized.
        host->StartTask([](int& slot, float wait) -> Task {
            co_await Wait(wait);
            slot = 1;
        }(woke[i], 0.1f * static_cast<float>(i % 10 + 1)));
    }
    RunFrames(5, 0.1f);  // waits of 0.1 .. 0.5 are over
    int done = 0;
    for (int w : woke) done += w;
    EXPECT_EQ(done, 500);
    RunFrames(5, 0.1f);
    done = 0;
    for (int w : woke) done += w;
    EXPECT_EQ(done, 1000);
}

}  // namespace
