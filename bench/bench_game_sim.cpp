// How many times faster than real time the headless game runs: one hour of
// game time of the perfect bot at 60 frames per second (the bot plays game
// after game), timed in CPU time of the process (load from other programs on
// a shared machine does not count), over several repetitions; the figure is
// the median. Beside it, the baseline measured in the same run: the same
// number of frames of the engine's loop with no scene at all, what any
// headless run costs before the game does anything. Target: at least
// 10,000x real time. Left out: drawing, sound and the Quorvel client (the
// headless run is offline).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <vector>

#include "bench/support/Figure.h"
#include "game/HeadlessRunner.h"
#include "quorvel/engine/core/Clock.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Time.h"

namespace {

constexpr double GAME_SECONDS = 3600;
constexpr int FPS = 60;
constexpr int REPETITIONS = 5;

double CpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds per simulated second of each repetition.
std::vector<double> g_Game, g_Loop;
int g_Games = 0;
long g_Frames = 0;
bool g_Failed = false;

void BM_HourOfPerfectPlay(benchmark::State& state) {
    std::string dir =
        std::filesystem::temp_directory_path() / ("bench_game_sim-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    quorvel::engine::Log::SetConsole(false);
    for (auto _ : state) {
        defusal::HeadlessOptions options;
        std::string error;
        if (!defusal::HeadlessOptions::parse(
                {"--headless", "--bot", "perfect", "--seed", "1", "--seconds", "3600", "--nickname",
                 "Bench", "--data-dir", dir},
                options, error)) {
            state.SkipWithError(("options: " + error).c_str());
            break;
        }
        std::ostream discard(nullptr);
        defusal::HeadlessRunner runner(options, discard);
        const double start = CpuSeconds();
        defusal::HeadlessSummary summary = runner.run();
        g_Game.push_back((CpuSeconds() - start) / GAME_SECONDS);
        g_Games = summary.games;
        g_Frames = summary.frames;
        // An hour of the perfect bot is many games; none means the bot or
        // the game broke, and the speed of that says nothing.
        if (summary.games == 0) {
            state.SkipWithError("the bot finished no game in an hour");
            g_Failed = true;
            break;
        }
    }
    state.counters["cpu_us_per_game_s"] = g_Game.empty() ? 0 : g_Game.back() * 1e6;
    state.counters["games"] = g_Games;
    std::filesystem::remove_all(dir);
}

// The engine's loop alone for as many frames: no objects, a manual clock.
void BM_Baseline_EmptyLoop(benchmark::State& state) {
    auto clock = std::make_shared<quorvel::engine::ManualClock>();
    quorvel::engine::Time::SetClock(clock);
    const float dt = 1.0f / FPS;
    const long frames = static_cast<long>(GAME_SECONDS) * FPS;
    for (auto _ : state) {
        const double start = CpuSeconds();
        for (long i = 0; i < frames; ++i) {
            clock->Advance(dt);
            quorvel::engine::Loop::Frame(dt);
        }
        g_Loop.push_back((CpuSeconds() - start) / GAME_SECONDS);
    }
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

BENCHMARK(BM_Baseline_EmptyLoop)->Iterations(1)->Repetitions(REPETITIONS)->Unit(benchmark::kSecond);
BENCHMARK(BM_HourOfPerfectPlay)->Iterations(1)->Repetitions(REPETITIONS)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_Failed || g_Game.empty()) {
        benchsupport::PrintFailedFigure("game_sim.x_realtime",
                                        g_Failed ? "the bot finished no game" : "no run");
        return 1;
    }
    const double game = Median(g_Game), loop = Median(g_Loop);
    std::printf(
        "\ngame_sim: %.0f s of game time (%ld frames, %d games of the perfect bot); CPU time per "
        "simulated second, median of %zu: %.2f us (fastest %.2f, slowest %.2f)\n",
        GAME_SECONDS, g_Frames, g_Games, g_Game.size(), game * 1e6,
        *std::min_element(g_Game.begin(), g_Game.end()) * 1e6,
        *std::max_element(g_Game.begin(), g_Game.end()) * 1e6);
    benchsupport::PrintFigure("game_sim.x_realtime", 1 / game, "x", ">=", 10000,
                              "simulated seconds per CPU-second, the perfect bot's hour, median of " +
                                  std::to_string(g_Game.size()));
    benchsupport::PrintInfo("game_sim.cpu_us_per_game_s", game * 1e6, "us",
                            "CPU time per simulated second of play");
    if (loop > 0) {
        std::printf("game_sim: the empty loop for as many frames: %.2f us per simulated second\n",
                    loop * 1e6);
        benchsupport::PrintInfo("game_sim.play_vs_empty_loop", game / loop, "x",
                                "CPU time of the game's hour against the engine loop alone");
    }
    return 0;
}
