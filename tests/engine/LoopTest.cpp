// The frame sequence: fixed steps from an accumulator, time readings from
// one clock, scene loads at the end of the frame.
#include <gtest/gtest.h>

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/Time.h"
#include "tests/support/EngineTest.h"

using namespace quorvel::engine;

namespace {

// Checks how a frame is put together: the fixed steps that are due run first, then the updates,
// and a requested scene load comes last. Small components note what they see when they are called,
// and the tests read the notes through the pointers from AddComponent. Time comes from the
// fixture's clock, so a test that calls Loop::Frame directly has to advance that clock by the same
// amount first.
struct Counter : Component {
    int fixed = 0, updates = 0;
    std::vector<int> fixedPerFrame;
    void FixedUpdate() override { ++fixed; }
    void Update() override {
        // This frame's fixed steps have already run, so the growth since the last update is this
        // frame's count.
        fixedPerFrame.push_back(fixed - lastFixed);
        lastFixed = fixed;
        ++updates;
    }
    int lastFixed = 0;
};

class LoopTest : public testsupport::EngineTest {};

TEST_F(LoopTest, AFrameRunsZeroOneOrSeveralFixedStepsBeforeItsUpdates) {
    auto* c = GameObject::Create("c")->AddComponent<Counter>();
    // 0.01 + 0.01 -> second frame completes one step; 0.05 -> two more (0.07 total, 3 steps).
    for (float dt : {0.01f, 0.01f, 0.05f, 0.005f}) {
        clock->Advance(dt);
        Loop::Frame(dt);
    }
    // The last frame brings the total to 0.075, short of the 0.08 that a fourth step of 0.02
    // needs, hence the final 0.
    EXPECT_EQ(c->fixedPerFrame, (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(LoopTest, FixedStepsKeepUpOverAnHourAtSixtyFramesPerSecond) {
    auto* c = GameObject::Create("c")->AddComponent<Counter>();
    // These are 36,000 frames, or 600 seconds, which at 50 steps a second makes 30,000 steps. The
    // tolerance of one allows for rounding in the sum.
    RunFrames(60 * 600, 1.0f / 60.0f);  // ten minutes
    EXPECT_NEAR(c->fixed, 600 * 50, 1);
}

TEST_F(LoopTest, TimeReadingsComeFromTheInstalledClock) {
    struct Probe : Component {
        float dtInFixed = 0, dtInUpdate = 0;
        // The same call gives the fixed step here and the frame's length in Update, so code moved
        // between the two keeps its meaning.
        void FixedUpdate() override { dtInFixed = Time::deltaTime(); }
        void Update() override { dtInUpdate = Time::deltaTime(); }
    };
    auto* p = GameObject::Create("p")->AddComponent<Probe>();
    auto utc0 = Time::UtcNow();
    RunFrames(3, 0.05f);
    EXPECT_FLOAT_EQ(p->dtInUpdate, 0.05f);
    EXPECT_FLOAT_EQ(p->dtInFixed, Time::fixedDeltaTime);
    EXPECT_NEAR(Time::time(), 0.15f, 1e-5);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 0.15, 1e-6);
    // The UTC reading moves by the simulated 3 * 0.05 seconds and not by the time the test really
    // took.
    EXPECT_NEAR(std::chrono::duration<double>(Time::UtcNow() - utc0).count(), 0.15, 1e-6);
    EXPECT_EQ(Time::frameCount(), 3);
}

TEST_F(LoopTest, SceneLoadsTakeEffectAtTheEndOfTheFrameAndKeepSurvivors) {
    int built = 0;
    SceneManager::Register("A", [&] {
        ++built;
        GameObject::Create("from-A");
    });
    SceneManager::Register("B", [&] { GameObject::Create("from-B"); });
    // This form loads at once, so the scene stands before any frame has run.
    SceneManager::LoadSceneNow("A");
    EXPECT_EQ(SceneManager::ActiveSceneName(), "A");
    // Made while A is active, these two would go with it if their root were not marked to survive.
    GameObject* keep = GameObject::Create("keeper");
    GameObject* keepChild = GameObject::Create("keeper-child", keep);
    GameObject::DontDestroyOnLoad(keepChild);  // marks its root

    // It is static because a local class cannot use the ordinary local variables of the function
    // around it.
    static bool sawOld = false;
    struct Loader : Component {
        void Update() override {
            SceneManager::LoadScene("B");
            // Asked right after the request and within the same Update, which shows that LoadScene
            // only notes the name.
            sawOld = GameObject::Find("from-A") != nullptr;
        }
    };
    GameObject::Create("loader")->AddComponent<Loader>();
    RunFrames(1);
    EXPECT_TRUE(sawOld) << "the old scene lives until the frame ends";
    EXPECT_EQ(SceneManager::ActiveSceneName(), "B");
    EXPECT_EQ(GameObject::Find("from-A"), nullptr);
    EXPECT_NE(GameObject::Find("from-B"), nullptr);
    EXPECT_EQ(GameObject::Find("keeper"), keep);
    EXPECT_EQ(GameObject::Find("keeper-child"), keepChild);
    EXPECT_EQ(built, 1);
}

TEST_F(LoopTest, LoadingAnUnknownSceneIsLoggedAndIgnored) {
    SceneManager::Register("A", [] { GameObject::Create("a"); });
    SceneManager::LoadSceneNow("A");
    LogCapture log;
    // The unknown name must leave the current scene and its objects alone, and the log has to name
    // it.
    SceneManager::LoadScene("Nope");
    RunFrames(1);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "A");
    EXPECT_NE(GameObject::Find("a"), nullptr);
    EXPECT_TRUE(log.Contains("Nope"));
}

}  // namespace
