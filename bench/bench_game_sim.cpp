// How many times faster than real time the headless game runs: one hour of
// game time of the perfect bot at 60 frames per second (the bot plays game
// after game), against its baseline, the hour of real time that the same
// play takes on a phone. Target: at least 2,000x.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "bench/support/Figure.h"
#include "game/HeadlessRunner.h"
#include "quorvel/engine/core/Log.h"

namespace {

constexpr double GAME_SECONDS = 3600;
double g_WallSeconds = 0;
int g_Games = 0;
long g_Frames = 0;

void BM_HourOfPerfectPlay(benchmark::State& state) {
    std::string dir =
        std::filesystem::temp_directory_path() / ("bench_game_sim-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    quorvel::engine::Log::SetConsole(false);
    for (auto _ : state) {
        defusal::HeadlessOptions options;
        std::string error;
        defusal::HeadlessOptions::parse(
            {"--headless", "--bot", "perfect", "--seed", "1", "--seconds", "3600", "--nickname",
             "Bench", "--data-dir", dir},
            options, error);
        std::ostream discard(nullptr);
        defusal::HeadlessRunner runner(options, discard);
        auto start = std::chrono::steady_clock::now();
        defusal::HeadlessSummary summary = runner.run();
        g_WallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_Games = summary.games;
        g_Frames = summary.frames;
    }
    state.counters["game_s"] = GAME_SECONDS;
    state.counters["wall_s"] = g_WallSeconds;
    state.counters["x_realtime"] = GAME_SECONDS / g_WallSeconds;
    state.counters["games"] = g_Games;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HourOfPerfectPlay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_WallSeconds > 0) {
        std::printf(
            "\ngame_sim: %.0f s of game time (%ld frames, %d games of the perfect bot) in %.3f s "
            "of wall time\n",
            GAME_SECONDS, g_Frames, g_Games, g_WallSeconds);
        std::printf(
            "game_sim: %.0fx faster than real time (baseline: real time, 1x; target >= 2000x)\n",
            GAME_SECONDS / g_WallSeconds);
        benchsupport::PrintFigure("game_sim.x_realtime", GAME_SECONDS / g_WallSeconds, "x",
                                  ">=", 2000,
                                  "an hour of the perfect bot's play against real time");
    }
    return 0;
}
