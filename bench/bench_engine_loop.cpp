// Cost of one engine frame: 1,000 and 10,000 active objects with three
// components each (Update + FixedUpdate), and 10,000 tasks waiting. Each case builds its own
// world and tears it down again, so a case measures the same thing alone
// (--benchmark_filter) as in a full run. Figures are printed as a share of a
// 16.7 ms frame and against a baseline measured in the same run: the same
// number of virtual calls made directly over a plain array, the least any
// component loop can cost. Left out: rendering, input, HTTP pollers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include "bench/support/Figure.h"
#include "quorvel/engine/core/Clock.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Task.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/core/World.h"

using namespace quorvel::engine;

namespace {

constexpr int OBJECTS = 1000;
constexpr int MANY_OBJECTS = 10000;
constexpr int COMPONENTS = 3;
constexpr int TASKS = 10000;
constexpr double FRAME_NS = 16.7e6;
constexpr int FRAMES = 2000;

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

// Nanoseconds per frame of `fn`, the least of several timings: the machine
// is shared, and load only ever adds time.
template <typename Fn>
double BestNsPerFrame(Fn fn, int frames = FRAMES, int rounds = 7) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i)
            fn();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / frames);
    }
    return best;
}

// One case's world: whatever it creates goes again when the case ends.
class OwnWorld {
public:
    OwnWorld() {
        if (!World::Get().Objects().empty())
            std::fprintf(stderr, "engine_loop: a case started with %zu objects left over\n",
                         World::Get().Objects().size());
    }
    ~OwnWorld() {
        for (GameObject* o : m_Roots)
            GameObject::Destroy(o);
        Frame();  // destruction happens at the end of the frame
    }
    GameObject* Create(const char* name) { return m_Roots.emplace_back(GameObject::Create(name)); }

private:
    std::vector<GameObject*> m_Roots;
};

double g_EmptyNs = 0, g_TasksFrameNs = 0;
// By object count: the world's frame, and the plain array's.
std::map<int, double> g_ObjectsNs, g_BaselineNs;
// By object count: the median ratio of paired timings, world over plain array.
std::map<int, double> g_ObjectsRatio;

// The same number of virtual calls made directly over a plain array.
class PlainCalls {
public:
    explicit PlainCalls(int objects) {
        for (int i = 0; i < objects * COMPONENTS; ++i)
            m_Comps.push_back(std::make_unique<Work>());
    }
    void operator()() {
        for (auto& c : m_Comps)
            c->FixedUpdate();
        for (auto& c : m_Comps)
            c->Update();
        benchmark::ClobberMemory();
    }

private:
    std::vector<std::unique_ptr<Component>> m_Comps;
};

void BM_Baseline(benchmark::State& state) {
    PlainCalls direct(static_cast<int>(state.range(0)));
    for (auto _ : state)
        direct();
}

void BM_EmptyFrame(benchmark::State& state) {
    OwnWorld world;
    for (auto _ : state)
        Frame();
    g_EmptyNs = BestNsPerFrame(Frame);
}

// Thread CPU time: time this thread spent waiting for a CPU is not the
// loop's cost, and on a loaded machine a wall-clock timing of many frames
// nearly always has some of it.
double ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

template <typename Fn>
double CpuNsPerFrame(Fn&& fn, int frames) {
    const double t0 = ThreadCpuNs();
    for (int i = 0; i < frames; ++i)
        fn();
    return (ThreadCpuNs() - t0) / frames;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr int PAIRS = 101;

// The world's frames and the plain array's are timed in pairs, one right
// after the other and about a millisecond each, so that what other programs
// do to the caches falls on both halves of a pair alike; which goes first
// alternates, so that neither always starts on the other's leftovers. The
// ratio is the median of the pairs' ratios.
void BM_ObjectsFrame(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    OwnWorld world;
    for (int i = 0; i < objects; ++i) {
        GameObject* o = world.Create("obj");
        for (int c = 0; c < COMPONENTS; ++c)
            o->AddComponent<Work>();
    }
    Frame();  // Start of everything
    for (auto _ : state)
        Frame();
    PlainCalls direct(objects);
    auto plain = [&] { direct(); };
    const int frames = std::max(1, 100 * OBJECTS / objects);
    std::vector<double> worldNs, plainNs, ratios;
    for (int pair = 0; pair < PAIRS; ++pair) {
        double w = 0, p = 0;
        if (pair % 2 == 0) {
            w = CpuNsPerFrame(Frame, frames);
            p = CpuNsPerFrame(plain, frames);
        } else {
            p = CpuNsPerFrame(plain, frames);
            w = CpuNsPerFrame(Frame, frames);
        }
        worldNs.push_back(w);
        plainNs.push_back(p);
        if (p > 0)
            ratios.push_back(w / p);
    }
    g_ObjectsNs[objects] = Median(worldNs);
    g_BaselineNs[objects] = Median(plainNs);
    // Fewer than all pairs timed means the clock failed: no ratio then.
    g_ObjectsRatio[objects] = ratios.size() == PAIRS ? Median(ratios) : 0;
    state.counters["objects"] = static_cast<double>(World::Get().Objects().size());
}

Task Sleeper() {
    co_await Wait(1e9f);
}

void BM_WaitingTasksFrame(benchmark::State& state) {
    OwnWorld world;
    GameObject* host = world.Create("host");
    for (int i = 0; i < TASKS; ++i)
        host->StartTask(Sleeper());
    Frame();
    for (auto _ : state)
        Frame();
    g_TasksFrameNs = BestNsPerFrame(Frame);
}

}  // namespace

BENCHMARK(BM_Baseline)->Arg(OBJECTS)->Arg(MANY_OBJECTS);
BENCHMARK(BM_EmptyFrame);
BENCHMARK(BM_ObjectsFrame)->Arg(OBJECTS)->Arg(MANY_OBJECTS);
BENCHMARK(BM_WaitingTasksFrame);

int main(int argc, char** argv) {
    g_Clock = std::make_shared<ManualClock>();
    Time::SetClock(g_Clock);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf(
        "\nengine frame (best of 7 rounds of %d frames per case; objects and their plain array: "
        "medians of %d pairs of timings in thread CPU time):\n",
        FRAMES, PAIRS);
    if (const double ns = g_ObjectsNs[OBJECTS]; ns > 0) {
        std::printf(
            "  %d objects x %d components (Update + FixedUpdate): %.1f us per frame = %.3f %% of a "
            "16.7 ms frame (target <= 0.3 %%)\n",
            OBJECTS, COMPONENTS, ns / 1e3, 100 * ns / FRAME_NS);
        benchsupport::PrintFigure("engine_loop.objects_share_of_frame", 100 * ns / FRAME_NS, "%",
                                  "<=", 0.3, "1,000 objects x 3 components, one frame");
    }
    for (int objects : {OBJECTS, MANY_OBJECTS}) {
        const double ns = g_ObjectsNs[objects], base = g_BaselineNs[objects];
        const double ratio = g_ObjectsRatio[objects];
        const std::string note = std::to_string(objects) + " objects x " +
                                 std::to_string(COMPONENTS) +
                                 " components against the same virtual calls over a plain array";
        const char* name = objects == MANY_OBJECTS ? "engine_loop.objects_10000_vs_plain_calls"
                                                   : "engine_loop.objects_vs_plain_calls";
        if (ns <= 0 || base <= 0 || ratio <= 0) {
            // A case left out by --benchmark_filter prints nothing; one that ran and
            // could not time itself is a failure.
            if (g_ObjectsRatio.count(objects))
                benchsupport::PrintFailedFigure(name, "the thread CPU clock gave no timing");
            continue;
        }
        std::printf(
            "  %d objects x %d components: %.1f us per frame; the same calls over a plain array: "
            "%.1f us; ratio %.2fx (median of pairs)\n",
            objects, COMPONENTS, ns / 1e3, base / 1e3, ratio);
        if (objects == MANY_OBJECTS)
            benchsupport::PrintFigure(name, ratio, "x", "<=", 1.2, note);
        else
            benchsupport::PrintInfo(name, ratio, "x", note);
    }
    if (g_TasksFrameNs > 0 && g_EmptyNs > 0) {
        const double tasks = std::max(0.0, g_TasksFrameNs - g_EmptyNs);
        std::printf(
            "  %d waiting tasks: %.2f us per frame over an empty frame of %.2f us = %.4f %% of a "
            "frame (target <= 0.1 %%)\n",
            TASKS, tasks / 1e3, g_EmptyNs / 1e3, 100 * tasks / FRAME_NS);
        benchsupport::PrintFigure("engine_loop.tasks_share_of_frame", 100 * tasks / FRAME_NS, "%",
                                  "<=", 0.1, "10,000 waiting tasks over an empty frame");
    }
    return 0;
}
