// A headless session of the real game against a page that never confirms
// its reports: when the run ends, every report still waiting is in the
// saved queue, so the next start sends them all, not just the last one.
#include <gtest/gtest.h>

#include <sstream>

#include "GameFixture.h"
#include "game/HeadlessRunner.h"
#include "game/QuorvelServiceHookup.h"
#include "quorvel/client/core/CommandsInfo.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/web/ScriptedWebView.h"

using namespace defusal;

namespace {

// Plays a headless session with the real service client against a scripted page, then compares the
// reports waiting in memory with those in the saved queue. SetUp puts the settings, the web view
// factory and the service hookup in place before the runner starts, so the session picks them up.
// The page reports ready after two frames and confirms nothing, which leaves the score reports in
// the queue to be counted.
quorvel::engine::Task ReadyAfterTwoFrames(quorvel::engine::ScriptedWebView* page) {
    co_await quorvel::engine::NextFrame{};
    co_await quorvel::engine::NextFrame{};
    page->DispatchMessage("quorvel://qv_ready");
}

class ReportsKeptTest : public gametest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // These point at the local machine, so the session needs no outside server.
        quorvel::engine::Settings::Set("page_url", "http://127.0.0.1:9/");
        quorvel::engine::Settings::Set("api_url", "http://127.0.0.1:9");
        quorvel::engine::Settings::Set("cdn_url", "http://127.0.0.1:9");
        // Ready, answers "0" to everything, never confirms a report.
        quorvel::engine::WebView::SetFactory([](quorvel::engine::GameObject& host) -> quorvel::engine::WebView* {
            auto* page = host.AddComponent<quorvel::engine::ScriptedWebView>();
            // Sent straight from the factory, the ready message would come before the caller holds
            // the view; the task delays it by two frames.
            host.StartTask(ReadyAfterTwoFrames(page));
            return page;
        });
        ServiceHookup::install(std::make_unique<QuorvelServiceHookup>());
    }
};

// Counts score reports alone, so other commands in either queue do not disturb the comparison.
size_t Reports(const quorvel::QuorvelSystem::Queue& commands) {
    size_t n = 0;
    for (const auto& c : commands) n += c->Command() == quorvel::Command::ReportLeaderboardScoresAsync;
    return n;
}

}  // namespace

TEST_F(ReportsKeptTest, EveryUnconfirmedReportIsInTheSavedQueueWhenTheRunEnds) {
    HeadlessOptions options;
    std::string error;
    ASSERT_TRUE(HeadlessOptions::parse({"--bot", "random", "--seconds", "150", "--seed", "7", "--nickname",
                                        "Bot", "--data-dir", dataDir},
                                       options, error))
        << error;
    std::ostringstream out;
    HeadlessRunner runner(options, out);
    const HeadlessSummary summary = runner.run();
    ASSERT_GE(summary.games, 2);

    auto* system = quorvel::QuorvelSystem::Instance();
    ASSERT_NE(system, nullptr);
    const size_t waiting = Reports(system->GetQueue());
    // With a single report waiting, a queue that kept just the last one would pass too; from two
    // on, it fails the comparison below.
    ASSERT_GE(waiting, 2u) << "one report after each game, none confirmed";
    auto stored = quorvel::CommandsInfo::FromJsonText(
        quorvel::engine::FilePrefs::Instance().GetString(quorvel::QuorvelSystem::PREFS_KEY, ""));
    ASSERT_TRUE(stored);
    EXPECT_EQ(Reports(stored->Commands()), waiting);
}
