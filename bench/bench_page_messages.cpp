// A page message's whole way in: parse of a "request_reply" URL with a 1 KB
// reply, dispatch by action, the reply read as its typed record and handed
// to the caller's callback; against a plain JSON parse of the same reply
// text, measured in the same run (target: at most 1.5x the plain parse).
// Left out: the web view's own part (the navigation that carries the URL).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/Figure.h"
#include "bench/support/ScriptedClient.h"
#include "quorvel/client/core/Chat.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/client/core/RequestsManager.h"
#include "quorvel/client/core/Social.h"
#include "quorvel/client/core/TextForms.h"
#include "quorvel/engine/core/Clock.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/web/ScriptedWebView.h"

using namespace quorvel;
using Clock = std::chrono::steady_clock;

namespace {

std::shared_ptr<quorvel::engine::ManualClock> g_Clock;
int g_Delivered = 0;

void Frame() {
    g_Clock->Advance(0.016);
    quorvel::engine::Loop::Frame(0.016f);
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

constexpr int ROUNDS = 9;
constexpr int CALLS = 1000;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

BENCHMARK(BM_PlainParse);
BENCHMARK(BM_RequestReplyMessage);

int main(int argc, char** argv) {
    StartClient();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The three interleaved call by call, so that load on this shared
    // machine hits all three alike; the median call of each is its figure.
    const std::string text = Reply(1);
    std::vector<double> parse, typed, plain;
    auto timed = [](std::vector<double>& into, auto&& call) {
        auto t0 = Clock::now();
        call();
        into.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    };
    int before = g_Delivered;
    for (int i = 0; i < ROUNDS * CALLS; ++i) {
        timed(parse, [&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
        std::string typedUrl = NextMessage(true);
        Frame();  // the request is evaluated and leaves the queue, as it would
        timed(typed, [&] { QuorvelSystem::Instance()->OnMessageReceived(typedUrl); });
        std::string plainUrl = NextMessage(false);
        Frame();
        timed(plain, [&] { QuorvelSystem::Instance()->OnMessageReceived(plainUrl); });
    }
    const double parseNs = Median(parse), typedNs = Median(typed), plainNs = Median(plain);
    std::printf("\nmedians of %d calls of each, interleaved\n", ROUNDS * CALLS);
    std::printf("plain JSON parse of a %zu-byte leaderboard reply: %.2f us (the baseline)\n",
                text.size(), parseNs / 1e3);
    std::printf(
        "request_reply message, typed leaderboard request (parse, dispatch, 30 records read, "
        "callback): "
        "%.2f us = %.2fx (target <= 1.5x)\n",
        typedNs / 1e3, typedNs / parseNs);
    std::printf(
        "request_reply message, plain request (parse, dispatch, reply record, callback): %.2f us = "
        "%.2fx\n",
        plainNs / 1e3, plainNs / parseNs);
    benchsupport::PrintFigure(
        "page_messages.typed_leaderboard_reply_vs_parse", typedNs / parseNs, "x", "<=", 1.5,
        "request_reply with 30 typed records against a plain parse of its JSON");
    benchsupport::PrintInfo("page_messages.plain_reply_vs_parse", plainNs / parseNs, "x",
                            "request_reply of a plain request against the same parse");
    std::printf("%d replies delivered to their callbacks\n", g_Delivered - before);
    return 0;
}
