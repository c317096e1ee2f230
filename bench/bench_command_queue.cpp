// The page command queue's hot paths against one JSON parse of a 1 KB reply,
// measured in the same run: a queue check over 99 commands, queueing with
// replacement, a save of 100 commands, one reply dispatch, and the client's
// whole per-frame work with a full queue (against a 16.7 ms frame).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/BaselineReporter.h"
#include "bench/support/ScriptedClient.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/client/core/RequestsManager.h"
#include "quorvel/engine/core/Clock.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/web/ScriptedWebView.h"

using namespace quorvel;

namespace {

std::shared_ptr<quorvel::engine::ManualClock> g_Clock;

// One service object for the whole run, ready, with a page that never answers
// (held results), so the queue keeps its length between iterations.
quorvel::engine::ScriptedWebView& Page() {
    static quorvel::engine::ScriptedWebView* page = [] {
        auto* p = &benchsupport::StartScriptedClient(g_Clock);
        p->holdResults = true;
        return p;
    }();
    return *page;
}

QuorvelSystem& System() {
    return *QuorvelSystem::Instance();
}

// A queue of `n` reports that all wait for their confirmation, sent within
// the last 10 seconds: a check walks all of them and sends nothing.
void FillWaitingReports(size_t n) {
    Page();
    while (!System().GetQueue().empty()) {
        QuorvelSystem::DelayedCommandWasConfirmed(System().GetQueue().front());
    }
    for (size_t i = 0; i < n; ++i) {
        QuorvelBaseObject::EvalCodeDelayed(Command::ReportAchievementProgressAsync, nullptr,
                                           {static_cast<int>(i), 1});
    }
    for (const auto& c : System().GetQueue()) {
        c->SetStartedTime(quorvel::engine::Time::UtcNow());
        c->StartWaiting();
    }
}

std::string ReplyOf1K() {
    std::string reply = R"({"id":1,"success":true,"data":{"leaderboard_id":"lb","records":[)";
    for (int i = 0; reply.size() < 1000; ++i) {
        if (i)
            reply += ",";
        reply += R"({"display_name":"Player )" + std::to_string(i) + R"(","rank":)" +
                 std::to_string(i) + R"(,"score":12345})";
    }
    return reply + "]}}";
}

void BM_Baseline_ParseReply1K(benchmark::State& state) {
    const std::string reply = ReplyOf1K();
    for (auto _ : state) {
        auto j = JsonUtility::Parse(reply);
        benchmark::DoNotOptimize(j);
    }
    state.SetLabel(std::to_string(reply.size()) + " bytes");
}
BENCHMARK(BM_Baseline_ParseReply1K);

void BM_CheckQueue99(benchmark::State& state) {
    FillWaitingReports(99);
    const size_t sentBefore = Page().Evaluated().size();
    for (auto _ : state)
        System().CheckQueue();
    if (Page().Evaluated().size() != sentBefore)
        state.SkipWithError("the check sent a command");
}
BENCHMARK(BM_CheckQueue99);

void BM_QueueWithReplacement(benchmark::State& state) {
    FillWaitingReports(98);
    // A window command behind the head that each new one replaces, after a
    // scan over the 98 reports.
    QuorvelSystem::EvaluateCommand(Command::OpenAchievements, false, nullptr);
    for (auto _ : state) {
        QuorvelSystem::EvaluateCodeInJavaScript(
            CommandInfo::Create(Command::OpenFriends,
                                QuorvelCommand::GetCommand(Command::OpenFriends), false),
            false);
    }
    if (System().GetQueue().size() != 99)
        state.SkipWithError("the queue grew");
}
BENCHMARK(BM_QueueWithReplacement);

// Includes the store's flush: a write of a temporary file, a sync and a rename.
void BM_SaveQueue100(benchmark::State& state) {
    FillWaitingReports(100);
    for (auto _ : state)
        System().SaveQueue();
}
BENCHMARK(BM_SaveQueue100);

void BM_ReplyDispatch(benchmark::State& state) {
    FillWaitingReports(0);
    const std::string reply =
        R"({"id":ID,"success":true,"data":{"display_name":"Ann","quorvel_id":"q1"}})";
    for (auto _ : state) {
        state.PauseTiming();
        auto info = CommandInfo::Create(
            Command::GetPlayerPublicInfo, QuorvelCommand::GetCommand(Command::GetPlayerPublicInfo),
            ResponseCallback([](const ResponseData& r) { benchmark::DoNotOptimize(&r); }));
        std::string text = reply;
        text.replace(text.find("ID"), 2, std::to_string(info->ReqId()));
        state.ResumeTiming();
        RequestsManager::ReplyReceived(text);
    }
}
BENCHMARK(BM_ReplyDispatch);

// The client's share of one frame with a full queue: the service object's
// Update (window work, queue time, save time) plus a queue check, the most a
// frame ever runs (a check happens at most once a second from the frame).
void BM_FrameWorkFullQueue(benchmark::State& state) {
    FillWaitingReports(99);
    for (auto _ : state) {
        System().Update();
        System().CheckQueue();
    }
}
BENCHMARK(BM_FrameWorkFullQueue);

}  // namespace

// Prints each figure as a ratio to the baseline parse of the same run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchsupport::BaselineReporter reporter("the baseline parse", [](const std::string& name, double ns) {
        if (name.find("FrameWork") != std::string::npos)
            std::printf(", %.5f%% of a 16.7 ms frame (target < 0.1%%)", ns / 16.7e6 * 100.0);
    });
    reporter.SetFigures([](const std::string& name, double ns) {
        if (name.find("FrameWork") != std::string::npos)
            benchsupport::PrintFigure("command_queue.frame_work_share_of_frame", ns / 16.7e6 * 100.0, "%", "<=", 0.1,
                                      "the client's per-frame work with 99 queued commands");
    });
    reporter.SetFigurePrefix("command_queue");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
