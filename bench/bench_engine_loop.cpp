// Cost of one engine frame: 1,000 active objects with three components each
// (Update + FixedUpdate), and 10,000 tasks waiting. Each figure is printed as
// a share of a 16.7 ms frame and against a baseline measured in the same
// run: the same number of virtual calls made directly over a plain array,
// the least any component loop can cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"

using namespace engine;

namespace {

constexpr int OBJECTS = 1000;
constexpr int COMPONENTS = 3;
constexpr int TASKS = 10000;
constexpr double FRAME_NS = 16.7e6;

struct Work : Component {
    float value = 0;
    void Update() override { value += 1.0f; }
    void FixedUpdate() override { value *= 0.5f; }
};

std::shared_ptr<ManualClock> g_Clock;

void Frame() {
    // 0.02 s: exactly one fixed step per frame, so both hooks run once.
    g_Clock->Advance(0.02);
    Loop::Frame(0.02f);
}

double g_ObjectsNs = 0, g_TasksNs = 0, g_BaselineNs = 0;

void BM_Baseline(benchmark::State& state) {
    std::vector<std::unique_ptr<Component>> comps;
    for (int i = 0; i < OBJECTS * COMPONENTS; ++i) comps.push_back(std::make_unique<Work>());
    for (auto _ : state) {
        for (auto& c : comps) c->FixedUpdate();
        for (auto& c : comps) c->Update();
        benchmark::ClobberMemory();
    }
}

void BM_ObjectsFrame(benchmark::State& state) {
    static bool built = false;
    if (!built) {
        for (int i = 0; i < OBJECTS; ++i) {
            GameObject* o = GameObject::Create("obj");
            for (int c = 0; c < COMPONENTS; ++c) o->AddComponent<Work>();
        }
        built = true;
        Frame();  // Start of everything
    }
    for (auto _ : state) Frame();
}

Task Sleeper() { co_await Wait(1e9f); }

// Times `fn` over many frames and returns nanoseconds per frame.
template <typename Fn>
double NsPerFrame(Fn fn, int frames) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) fn();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / frames;
}

}  // namespace

BENCHMARK(BM_Baseline);
BENCHMARK(BM_ObjectsFrame);

// The least of several timings: the machine is shared and noisy.
template <typename Fn>
double BestNsPerFrame(Fn fn, int frames, int rounds = 7) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) best = std::min(best, NsPerFrame(fn, frames));
    return best;
}

int main(int argc, char** argv) {
    g_Clock = std::make_shared<ManualClock>();
    Time::SetClock(g_Clock);

    // Tasks first, on an otherwise empty world: the difference between a
    // frame with 10,000 sleeping tasks and an empty frame is what they cost.
    double empty = BestNsPerFrame(Frame, 2000);
    GameObject* host = GameObject::Create("host");
    for (int i = 0; i < TASKS; ++i) host->StartTask(Sleeper());
    double withTasks = BestNsPerFrame(Frame, 2000);
    g_TasksNs = std::max(0.0, withTasks - empty);
    GameObject::Destroy(host);
    Frame();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::vector<std::unique_ptr<Component>> plain;
    for (int i = 0; i < OBJECTS * COMPONENTS; ++i) plain.push_back(std::make_unique<Work>());
    auto direct = [&] {
        for (auto& c : plain) c->FixedUpdate();
        for (auto& c : plain) c->Update();
        benchmark::ClobberMemory();
    };
    g_BaselineNs = BestNsPerFrame(direct, 2000);
    g_ObjectsNs = BestNsPerFrame(Frame, 2000);  // the objects of BM_ObjectsFrame

    std::printf("\nengine frame, %d objects x %d components (Update + FixedUpdate):\n", OBJECTS, COMPONENTS);
    std::printf("  %.1f us per frame = %.3f %% of a 16.7 ms frame (target <= 0.3 %%)\n",
                g_ObjectsNs / 1e3, 100 * g_ObjectsNs / FRAME_NS);
    std::printf("  baseline, the same calls over a plain array: %.1f us; ratio %.2fx\n",
                g_BaselineNs / 1e3, g_ObjectsNs / g_BaselineNs);
    std::printf("%d waiting tasks: %.2f us per frame over an empty frame of %.2f us = %.4f %% of a frame (target <= 0.1 %%)\n",
                TASKS, g_TasksNs / 1e3, empty / 1e3, 100 * g_TasksNs / FRAME_NS);
    return 0;
}
