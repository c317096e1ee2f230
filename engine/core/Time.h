// Game time, real time, frame time and the fixed step, all derived from one
// injectable Clock. The loop advances game time; real time reads the clock.
#pragma once

#include <chrono>
#include <memory>

#include "quorvel/engine/core/Clock.h"

namespace quorvel::engine {

class Time {
public:
    /// The fixed physics step in seconds (50 Hz).
    static constexpr float fixedDeltaTime = 0.02f;
    /// The longest frame that game time follows; longer frames are clamped,
    /// so a stall does not run hundreds of fixed steps at once.
    static constexpr float maximumDeltaTime = 1.0f / 3.0f;

    /// Installs the clock that every time reading derives from. Real time
    /// since start counts from this call.
    static void SetClock(std::shared_ptr<Clock> clock);
    static Clock& GetClock();

    /// Seconds of game time of the current frame; inside a fixed step, the
    /// fixed step.
    static float deltaTime();
    /// Game time at the start of the current frame (or fixed step).
    static float time();
    /// Seconds of real time since the clock was installed.
    static double realtimeSinceStartup();
    /// Frames run so far.
    static long frameCount();
    /// The UTC wall clock.
    static std::chrono::system_clock::time_point UtcNow();

    // Called by the loop.
    static void BeginFrame(float dt);
    /// Whether game time is at least one fixed step ahead of the fixed steps run.
    static bool FixedStepDue();
    /// How many fixed steps the next `frames` frames of `dt` seconds each
    /// would run; bots and replays plan their taps with it.
    static int FixedStepsAhead(float dt, int frames = 1);
    static void BeginFixedStep();
    static void EndFixedSteps();

private:
    struct State;
    static State& S();
};

}  // namespace quorvel::engine
