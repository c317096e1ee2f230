// The client's timer: period 0 every frame, period 1 about once a second
// from the entry's creation, functions of one period in order.
#include <gtest/gtest.h>

#include "quorvel/client/core/QuorvelTimer.h"
#include "quorvel/engine/core/GameObject.h"
#include "tests/support/EngineTest.h"

using namespace quorvel;

namespace {

class QuorvelTimerTest : public testsupport::EngineTest {};

TEST_F(QuorvelTimerTest, PeriodsRunFromCreationThenFromEachRun) {
    auto* timer = quorvel::engine::GameObject::Create("svc")->AddComponent<QuorvelTimer>();
    EXPECT_EQ(QuorvelTimer::Instance, timer);
    int everyFrame = 0;
    std::vector<std::string> order;
    timer->SubscribeForTimer(0, [&] { ++everyFrame; });
    RunFrames(1, 0.5f);  // 0.5 s
    timer->SubscribeForTimer(1, [&] { order.push_back("a"); });
    timer->SubscribeForTimer(1, [&] { order.push_back("b"); });
    RunFrames(1, 0.5f);  // 1.0 s: the period-1 entry is 0.5 s old
    EXPECT_TRUE(order.empty());
    RunFrames(1, 0.5f);  // 1.5 s: one second since its creation
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    RunFrames(1, 0.5f);  // 2.0 s
    EXPECT_EQ(order.size(), 2u);
    RunFrames(1, 0.5f);  // 2.5 s
    EXPECT_EQ(order.size(), 4u);
    EXPECT_EQ(everyFrame, 5);
}

}  // namespace
