// The frame sequence of the engine.
#include "quorvel/engine/core/Loop.h"

#include <map>

#include "quorvel/engine/core/Input.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/Task.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/core/World.h"

namespace quorvel::engine {

namespace {
// Runs one frame in a fixed order and keeps the hooks that the platform adds to it. Input and
// pollers come first, so that the game code of the same frame can react to them. Destruction and
// the pending scene load come before the presenter, so that it draws what is left after both.
struct LoopState {
    std::map<int, std::function<void()>> pollers;
    int next = 1;
    std::function<void()> presenter;
};
LoopState& S() {
    static LoopState s;
    return s;
}
}  // namespace

int Loop::AddPoller(std::function<void()> poll) {
    int h = S().next++;
    S().pollers[h] = std::move(poll);
    return h;
}

void Loop::RemovePoller(int handle) { S().pollers.erase(handle); }

void Loop::SetPresenter(std::function<void()> present) { S().presenter = std::move(present); }

void Loop::Frame(float dt) {
    World& world = World::Get();
    Time::BeginFrame(dt);
    Input::BeginFrame();
    {
        auto pollers = S().pollers;  // a poller may remove itself
        for (auto& [h, poll] : pollers) poll();
    }
    world.RunStarts();
    // A long frame may run several fixed steps and a short one none.
    while (Time::FixedStepDue()) {
        Time::BeginFixedStep();
        world.RunFixedUpdates();
        Time::EndFixedSteps();
    }
    // Runs again so that components made during the fixed steps are started before the Updates.
    world.RunStarts();
    world.RunUpdates();
    TaskScheduler::ResumeDue();
    world.SweepTasks();
    world.FlushDestroyed();
    SceneManager::ApplyPendingLoad();
    if (S().presenter) S().presenter();
}

}  // namespace quorvel::engine
