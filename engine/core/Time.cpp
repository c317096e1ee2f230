// Time state of the process, advanced by the loop.
#include "quorvel/engine/core/Time.h"

namespace quorvel::engine {

struct Time::State {
    std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    double origin = clock->Seconds();
    float frameDelta = 0;
    // Doubles, so that an hour of play does not drift from the fixed steps.
    double frameTime = 0;
    double fixedTime = 0;
    bool inFixedStep = false;
    long frames = 0;
};

Time::State& Time::S() {
    static State state;
    return state;
}

void Time::SetClock(std::shared_ptr<Clock> clock) {
    S().clock = std::move(clock);
    S().origin = S().clock->Seconds();
}

Clock& Time::GetClock() { return *S().clock; }

float Time::deltaTime() { return S().inFixedStep ? fixedDeltaTime : S().frameDelta; }
float Time::time() {
    return static_cast<float>(S().inFixedStep ? S().fixedTime : S().frameTime);
}
double Time::realtimeSinceStartup() { return S().clock->Seconds() - S().origin; }
long Time::frameCount() { return S().frames; }
std::chrono::system_clock::time_point Time::UtcNow() { return S().clock->UtcNow(); }

void Time::BeginFrame(float dt) {
    if (dt < 0) dt = 0;
    if (dt > maximumDeltaTime) dt = maximumDeltaTime;
    S().frameDelta = dt;
    S().frameTime += dt;
    S().frames += 1;
}

void Time::BeginFixedStep() {
    S().inFixedStep = true;
    S().fixedTime += fixedDeltaTime;
}

void Time::EndFixedSteps() { S().inFixedStep = false; }

// A small tolerance keeps a frame of exactly one step from missing it by rounding.
static bool StepDue(double frameTime, double fixedTime) {
    return frameTime - fixedTime >= Time::fixedDeltaTime - 1e-7;
}

bool Time::FixedStepDue() { return StepDue(S().frameTime, S().fixedTime); }

int Time::FixedStepsAhead(float dt, int frames) {
    // The same clamping and stepping as BeginFrame and the loop, on copies.
    if (dt < 0) dt = 0;
    if (dt > maximumDeltaTime) dt = maximumDeltaTime;
    double frameTime = S().frameTime, fixedTime = S().fixedTime;
    int steps = 0;
    for (int f = 0; f < frames; ++f) {
        frameTime += dt;
        while (StepDue(frameTime, fixedTime)) {
            fixedTime += fixedDeltaTime;
            ++steps;
        }
    }
    return steps;
}

}  // namespace quorvel::engine
