// A page message's whole way in: parse of a "request_reply" URL with a 1 KB
// reply, dispatch by action, the reply read as its typed record and handed
// to the caller's callback; against a plain JSON parse of the same reply
// text, measured in the same run (target: at most 1.5x the plain parse).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/ScriptedClient.h"
#include "client/core/Chat.h"
#include "client/core/MainController.h"
#include "client/core/QuorvelSystem.h"
#include "client/core/RequestsManager.h"
#include "client/core/Social.h"
#include "client/core/TextForms.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/web/ScriptedWebView.h"

using namespace quorvel;
using Clock = std::chrono::steady_clock;

namespace {

std::shared_ptr<engine::ManualClock> g_Clock;
int g_Delivered = 0;

void Frame() {
    g_Clock->Advance(0.016);
    engine::Loop::Frame(0.016f);
}

void StartClient() {
    benchsupport::StartScriptedClient(g_Clock);
}

/// A leaderboard reply of about 1 KB for request `id`.
std::string Reply(int id) {
    std::string r =
        "{\"id\":" + std::to_string(id) +
        R"(,"success":true,"data":{"leaderboard_name":"High scores","leaderboard_id":"lb","rank":3,"score":4200,"records":[)";
    for (int i = 0; r.size() < 1000; ++i) {
        if (i)
            r += ",";
        r += R"({"display_name":"Player )" + std::to_string(i) + R"(","rank":)" +
             std::to_string(i + 1) + R"(,"score":)" + std::to_string(9000 - i) + "}";
    }
    return r + "]}}";
}

void BM_PlainParse(benchmark::State& state) {
    std::string text = Reply(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetLabel(std::to_string(text.size()) + " bytes");
}

// Registers one request and returns its page message: a typed leaderboard
// request (its 30 records read into the reply record), or a plain one.
std::string NextMessage(bool typed = true) {
    int id = RequestsManager::NextId();
    if (typed) {
        Social::GetLeaderboardScores(
            "lb", [](const GetLeaderboardResponseData& r) { g_Delivered += r.success; });
    } else {
        Chat::JoinPrivateChannel("c", "C", [](const ResponseData& r) { g_Delivered += r.success; });
    }
    return "quorvel://request_reply?" + TextForms::PercentEncode(Reply(id));
}

void BM_RequestReplyMessage(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::string url = NextMessage();
        Frame();  // the request is evaluated and leaves the queue, as it would
        state.ResumeTiming();
        QuorvelSystem::Instance()->OnMessageReceived(url);
    }
}

// Nanoseconds per call of one round of `n` timed calls.
template <typename Prepare, typename Timed>
double RoundNs(Prepare prepare, Timed timed, int n = 1000) {
    double total = 0;
    for (int i = 0; i < n; ++i) {
        auto arg = prepare();
        auto t0 = Clock::now();
        timed(arg);
        total += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    return total / n;
}

}  // namespace

BENCHMARK(BM_PlainParse);
BENCHMARK(BM_RequestReplyMessage);

int main(int argc, char** argv) {
    StartClient();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Rounds of the three interleaved, the fastest round of each kept: the
    // machine is shared, and load then hits all three alike.
    const std::string text = Reply(1);
    auto message = [](bool typed) {
        return [typed] {
            std::string url = NextMessage(typed);
            Frame();
            return url;
        };
    };
    auto deliver = [](const std::string& url) {
        QuorvelSystem::Instance()->OnMessageReceived(url);
    };
    int before = g_Delivered;
    double parse = 1e300, typed = 1e300, plain = 1e300;
    for (int r = 0; r < 9; ++r) {
        parse = std::min(parse, RoundNs([&] { return &text; },
                                        [](const std::string* t) {
                                            benchmark::DoNotOptimize(nlohmann::json::parse(*t));
                                        }));
        typed = std::min(typed, RoundNs(message(true), deliver));
        plain = std::min(plain, RoundNs(message(false), deliver));
    }
    std::printf("\nplain JSON parse of a %zu-byte leaderboard reply: %.2f us (the baseline)\n",
                text.size(), parse / 1e3);
    std::printf(
        "request_reply message, typed leaderboard request (parse, dispatch, 30 records read, "
        "callback): "
        "%.2f us = %.2fx (target <= 1.5x)\n",
        typed / 1e3, typed / parse);
    std::printf(
        "request_reply message, plain request (parse, dispatch, reply record, callback): %.2f us = "
        "%.2fx\n",
        plain / 1e3, plain / parse);
    std::printf("%d replies delivered to their callbacks\n", g_Delivered - before);
    return 0;
}
