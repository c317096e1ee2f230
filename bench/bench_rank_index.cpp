// How the build of a leaderboard's rank index grows with the board: the
// index built from rows already read in board order (what a service's
// start-up does after its scan of the stored rows) at 10^6 and 3 x 10^6
// players, scores spread over half as many values as there are players.
// Beside each, the baseline measured in the same run: one copy of the rows,
// the least any build that keeps them can cost. A linear build takes three
// times as long for three times the players. Left out: the SQL scan
// (bench_page_api times a start-up with it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/Figure.h"
#include "server/social/RankIndex.h"

namespace {

using devserver::social::Ahead;
using devserver::social::RankIndex;
using devserver::social::RankKey;

constexpr int64_t MILLION = 1000000;

std::vector<RankKey> Board(int64_t players) {
    std::mt19937_64 random(42);
    std::vector<RankKey> keys;
    keys.reserve(static_cast<size_t>(players));
    for (int64_t id = 1; id <= players; ++id)
        keys.push_back({static_cast<int64_t>(random() % static_cast<uint64_t>(players / 2 + 1)),
                        1700000000000 + static_cast<int64_t>(random() % 1000), id});
    std::sort(keys.begin(), keys.end(), Ahead);
    return keys;
}

// Seconds, the least of a few runs: load from other programs only adds.
std::map<int64_t, double> g_Build, g_Copy;

void BM_Baseline_CopyRows(benchmark::State& state) {
    const std::vector<RankKey> keys = Board(state.range(0));
    double best = 1e300;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<RankKey> copy(keys);
        benchmark::DoNotOptimize(copy.data());
        best = std::min(best,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    g_Copy[state.range(0)] = best;
}

void BM_Rebuild(benchmark::State& state) {
    const std::vector<RankKey> keys = Board(state.range(0));
    double best = 1e300;
    for (auto _ : state) {
        auto index = std::make_unique<RankIndex>();
        const auto start = std::chrono::steady_clock::now();
        index->Rebuild([&] { return keys; });
        best = std::min(best,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (index->Size() != keys.size() || index->RankOf(keys.back().playerId) !=
                                               static_cast<int64_t>(keys.size())) {
            state.SkipWithError("the index does not hold the board");
            return;
        }
        state.PauseTiming();  // the old index goes outside the timing
        index.reset();
        state.ResumeTiming();
    }
    g_Build[state.range(0)] = best;
}

}  // namespace

BENCHMARK(BM_Baseline_CopyRows)->Arg(MILLION)->Arg(3 * MILLION)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->Arg(MILLION)->Arg(3 * MILLION)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double one = g_Build[MILLION], three = g_Build[3 * MILLION];
    if (one <= 0 || three <= 0) {
        benchsupport::PrintFailedFigure("rank_index.build_3e6_s", "a build failed");
        return 1;
    }
    std::printf("\nrank index build (best of 3): 10^6 players %.3f s (copy of the rows %.3f s), "
                "3 x 10^6 players %.3f s (copy %.3f s)\n",
                one, g_Copy[MILLION], three, g_Copy[3 * MILLION]);
    benchsupport::PrintInfo("rank_index.build_1e6_s", one, "s", "the index built from 10^6 rows");
    benchsupport::PrintFigure("rank_index.build_3e6_s", three, "s", "<=", 2,
                              "the index built from 3 x 10^6 rows");
    // Past the caches every row costs more, for a plain copy as well; the
    // copy's own growth says how much of the build's is the machine's.
    benchsupport::PrintInfo("rank_index.growth_1e6_to_3e6", three / (3 * one), "x",
                            "build time per row at 3 x 10^6 against at 10^6 (1 is linear)");
    if (g_Copy[MILLION] > 0)
        benchsupport::PrintInfo("rank_index.copy_growth_1e6_to_3e6",
                                g_Copy[3 * MILLION] / (3 * g_Copy[MILLION]), "x",
                                "the same for one copy of the rows");
    if (g_Copy[3 * MILLION] > 0)
        benchsupport::PrintInfo("rank_index.build_vs_copy_3e6", three / g_Copy[3 * MILLION], "x",
                                "the build against one copy of the rows, 3 x 10^6");
    return 0;
}
