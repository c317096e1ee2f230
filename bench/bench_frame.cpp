// CPU time per frame of the whole game loop, the game scene in play: the
// game, engine and client work alone, and with the renderer drawing into an
// offscreen GL context (llvmpipe in CI). Each reports the median and p99
// after warm-up as a share of a 16.7 ms frame, beside a baseline measured
// in the same run: an engine frame with no scene at all.
//   SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ./bench_frame
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Input.h"
#include "engine/core/Loop.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/media/MediaBackend.h"
#include "engine/store/FilePrefs.h"
#include "game/GameScenes.h"
#include "game/MainCameraController.h"

namespace {

constexpr double FRAME_MS = 1000.0 / 60.0;
constexpr float DT = 1.0f / 60.0f;
constexpr int WARMUP = 120;

std::shared_ptr<engine::ManualClock> g_Clock;

void SetUpGame() {
    static bool done = false;
    if (done)
        return;
    done = true;
    char tmpl[] = "/tmp/qvbench-XXXXXX";
    engine::Settings::Set("data_dir", ::mkdtemp(tmpl));
    g_Clock = std::make_shared<engine::ManualClock>();
    engine::Time::SetClock(g_Clock);
    defusal::MainCameraController::fixedSeed = 1;
    defusal::registerGameScenes();
    auto& prefs = engine::FilePrefs::Instance();
    prefs.SetScrambling(true);
    prefs.SetString("NickName", "Bench");
    prefs.Flush();
    engine::SceneManager::LoadSceneNow(defusal::SCENE_GAME);
}

// One frame of play: a tap whenever the game waits for one.
double TimedFrame() {
    if (auto* g = defusal::MainCameraController::find(); g && (g->state == 0 || g->state == 3)) {
        engine::Input::PointerDown(640, 360);
        engine::Input::PointerUp(640, 360);
    }
    auto t0 = std::chrono::steady_clock::now();
    g_Clock->Advance(DT);
    engine::Loop::Frame(DT);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void Report(benchmark::State& state, std::vector<double>& ms, const char* prefix) {
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    double median = ms[ms.size() / 2];
    double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters[std::string(prefix) + "median_ms"] = median;
    state.counters[std::string(prefix) + "p99_ms"] = p99;
    state.counters[std::string(prefix) + "median_share_of_frame"] = median / FRAME_MS;
    state.counters[std::string(prefix) + "p99_share_of_frame"] = p99 / FRAME_MS;
}

// The baseline: engine frames with nothing in the world.
void BM_EmptyEngineFrame(benchmark::State& state) {
    auto clock = std::make_shared<engine::ManualClock>();
    engine::Time::SetClock(clock);
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        clock->Advance(DT);
        engine::Loop::Frame(DT);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    Report(state, ms, "");
}
BENCHMARK(BM_EmptyEngineFrame)->Iterations(2000);

// The game, the engine and the client, rendering excluded.
void BM_GameFrameWithoutRendering(benchmark::State& state) {
    engine::media::MediaBackend::Close();
    SetUpGame();
    for (int i = 0; i < WARMUP; ++i)
        TimedFrame();
    std::vector<double> ms;
    for (auto _ : state)
        ms.push_back(TimedFrame());
    Report(state, ms, "");
}
BENCHMARK(BM_GameFrameWithoutRendering)->Iterations(3000);

// The whole frame: the same work plus drawing (finished, not shown).
void BM_GameFrameWithRendering(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    engine::media::MediaOptions o;
    o.hidden = true;
    o.vsync = false;
    auto* media = engine::media::MediaBackend::Open(o);
    if (!media) {
        state.SkipWithError("no GL context");
        return;
    }
    SetUpGame();
    for (int i = 0; i < WARMUP; ++i)
        TimedFrame();
    std::vector<double> ms, draw;
    for (auto _ : state) {
        ms.push_back(TimedFrame());
        draw.push_back(media->lastDrawSeconds() * 1000);
    }
    Report(state, ms, "");
    Report(state, draw, "draw_");
    state.SetLabel(media->rendererName());
    engine::media::MediaBackend::Close();
}
BENCHMARK(BM_GameFrameWithRendering)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
