// The client heals its page by itself: a page that fails while nobody looks
// at the error page is loaded again with back-off (at once on resume), a
// browser that gives no answer for 10 s is replaced, nothing queued is sent
// to a page that is not ready, and the game hears each change once.
#include <gtest/gtest.h>

#include <vector>

#include "ClientFixture.h"
#include "quorvel/client/core/Auth.h"
#include "quorvel/client/core/Backoff.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/PageSupervisor.h"
#include "quorvel/client/core/Social.h"
#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Log.h"

using namespace quorvel;
using clienttest::ClientTest;

namespace {

// The pause before a retry doubles up to a cap and is then shortened by up to a quarter, depending
// on the random number, so it never exceeds its base. With 0.5 the expected pauses are 0.875 times
// the base: 1 gives 0.875, and the capped 60 gives 52.5.
TEST(BackoffPolicy, DoublesFromOneSecondToAMinuteWithJitterBelowTheBase) {
    struct Case {
        double random;
        std::vector<double> pauses;
    };
    // Each row runs past the cap: six doublings from 1 would give 64, but the expected base stays
    // at 60 from the seventh pause on. The last random value sits just below 1, so its pauses
    // differ from exactly three quarters by less than the tolerance.
    const Case cases[] = {
        {0.0, {1, 2, 4, 8, 16, 32, 60, 60, 60}},
        {0.5, {0.875, 1.75, 3.5, 7, 14, 28, 52.5, 52.5}},
        {0.999999, {0.75, 1.5, 3, 6, 12, 24, 45, 45}},
    };
    for (const Case& c : cases) {
        Backoff backoff([&] { return c.random; });
        for (size_t i = 0; i < c.pauses.size(); ++i)
            EXPECT_NEAR(backoff.Next(), c.pauses[i], 1e-4) << "random " << c.random << ", pause " << i;
        backoff.Reset();
        EXPECT_NEAR(backoff.Next(), c.pauses[0], 1e-4) << "a success starts again at the first pause";
    }
    Backoff own;  // its own random source stays inside the bounds
    for (int i = 0; i < 20; ++i) {
        double p = own.Next();
        EXPECT_GT(p, 0.0);
        EXPECT_LE(p, Backoff::MAX_DELAY);
    }
}

// Collects every connection state event in order, so a test can check both the latest state and
// that no change is told twice in a row.
class PageHealingTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Events::OnConnectionStateChanged += [this](const ConnectionStateEvent& e) { told.push_back(e); };
    }
    void TearDown() override {
        // The handler captures this fixture, so it must be gone before the fixture is destroyed.
        Events::OnConnectionStateChanged.Clear();
        ClientTest::TearDown();
    }
    /// Runs frames until the page has been loaded `n` times, at most `limit` seconds.
    double SecondsUntilLoads(engine::ScriptedWebView& page, size_t n, double limit = 120) {
        double waited = 0;
        // Reaching the limit is no failure here: the function just returns about `limit`, so
        // callers must check the load count or compare the time with something smaller. Time moves
        // in steps of 0.05 s, which is why the bounds on pauses allow 0.06 s of slack.
        while (page.Loads().size() < n && waited < limit) {
            RunFrames(1, 0.05f);
            waited += 0.05;
        }
        return waited;
    }
    std::vector<ConnectionStateEvent> told;
};

TEST_F(PageHealingTest, AFailedPageIsLoadedAgainWithGrowingPausesAndTellsOnceWhenItIsBack) {
    engine::LogCapture log;
    auto& page = Start();
    RunFrames(1);
    ASSERT_EQ(page.Loads().size(), 1u);
    // A copy, because the list of loads grows below and a reference into it could dangle.
    const std::string start = page.Loads()[0];
    ASSERT_NE(start.find('?'), std::string::npos) << "the start address carries the game's keys";

    // Queued before the page has ever been ready, so it must wait through every failure below.
    Social::ReportLeaderboardScore("board", 10);
    page.RaisePageError(-102, "Cannot load http://127.0.0.1:9/page: net::ERR_CONNECTION_REFUSED");
    EXPECT_EQ(page.CurrentUrl(), "error") << "the error page stays for a player who opens the view";

    // Each try fails the same way: the pauses grow, one warning line in all.
    std::vector<double> pauses;
    // Loads 2 to 5 give four pauses with bases 1, 2, 4 and 8 s. The error raised after load 5
    // leaves one more pause running, which ends with load 6 further down.
    for (size_t n = 2; n <= 5; ++n) {
        pauses.push_back(SecondsUntilLoads(page, n));
        ASSERT_EQ(page.Loads().size(), n);
        EXPECT_EQ(page.Loads().back(), start);
        page.RaisePageError(-102, "Cannot load http://127.0.0.1:9/page: net::ERR_CONNECTION_REFUSED");
    }
    for (size_t i = 0; i < pauses.size(); ++i) {
        // For the fourth pause the base is 8, so anything from 5.94 to 8.06 s passes.
        double base = 1 << i;
        EXPECT_GE(pauses[i], 0.75 * base - 0.06) << "pause " << i;
        EXPECT_LE(pauses[i], base + 0.06) << "pause " << i;
    }
    auto warnings = log.Texts(engine::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u) << "one line per change, not per try";
    EXPECT_NE(warnings[0].find("http://127.0.0.1:9/page"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("net::ERR_CONNECTION_REFUSED"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find('?'), std::string::npos) << "never the query with the keys: " << warnings[0];

    // Nothing goes to the error page; once the page is back, the report goes.
    EXPECT_TRUE(page.Evaluated().empty());
    SecondsUntilLoads(page, 6);
    // Loading alone does not release the queue; the page has to report that it is ready.
    page.DispatchMessage("quorvel://qv_ready");
    RunFrames(2);
    ASSERT_EQ(page.Evaluated().size(), 1u);
    EXPECT_NE(page.Evaluated()[0].find("apiReportLeaderboardScoresAsync"), std::string::npos);

    // Guards the indexing below: connecting, unreachable and ready are the least that must have
    // been told.
    ASSERT_GE(told.size(), 3u);
    EXPECT_EQ(told.front().State(), ConnectionState::Connecting);
    EXPECT_EQ(told[1].State(), ConnectionState::Unreachable);
    EXPECT_GT(told[1].NextTryInSeconds(), 0.0);
    EXPECT_EQ(told[1].Reason().find('?'), std::string::npos);
    EXPECT_EQ(told.back().State(), ConnectionState::Ready);
    // Only neighbours are compared, since the same state may rightly return later.
    for (size_t i = 1; i < told.size(); ++i) EXPECT_FALSE(told[i] == told[i - 1]) << "told twice: " << i;
    EXPECT_EQ(QuorvelSystem::GetConnectionState().State(), ConnectionState::Ready);
}

TEST_F(PageHealingTest, NoReloadWhileThePlayerLooksAtTheErrorPageAndAtOnceOnResume) {
    auto& page = Start();
    RunFrames(1);
    MainController::Open();
    page.RaisePageError(-105, "Cannot load http://127.0.0.1:9/page: net::ERR_NAME_NOT_RESOLVED");
    // Far longer than the first pause of at most 1 s, so a reload that ignored the open view would
    // show up.
    RunFor(30);
    EXPECT_EQ(page.Loads().size(), 1u) << "the player has the error page and its retry";
    page.DispatchMessage("quorvel://action?{\"retry\":true}");
    EXPECT_EQ(page.Loads().size(), 2u) << "the retry loads at once";
    page.RaisePageError(-105, "Cannot load http://127.0.0.1:9/page: net::ERR_NAME_NOT_RESOLVED");
    MainController::Close();
    // If no load came, the helper would return about 5 s and the check would fail.
    EXPECT_LT(SecondsUntilLoads(page, 3, 5), 4.5) << "hidden again: the back-off resumes";

    // A long pause grown by many failures: the resume does not wait for it.
    for (int i = 0; i < 6; ++i) {
        page.RaisePageError(-105, "Cannot load http://127.0.0.1:9/page: net::ERR_NAME_NOT_RESOLVED");
        SecondsUntilLoads(page, page.Loads().size() + 1);
    }
    page.RaisePageError(-105, "Cannot load http://127.0.0.1:9/page: net::ERR_NAME_NOT_RESOLVED");
    const size_t before = page.Loads().size();
    engine::App::Pause();
    // No frame runs before the check, so the load has to happen within these calls and not through
    // the timer.
    engine::App::Resume();
    EXPECT_EQ(page.Loads().size(), before + 1) << "resumed: loaded at once";
}

TEST_F(PageHealingTest, APageThatNeverReportsReadyIsLoadedAgain) {
    auto& page = Start();
    RunFor(PageSupervisor::LOAD_TIMEOUT + 0.1);
    EXPECT_EQ(told.back().State(), ConnectionState::Unreachable);
    EXPECT_LT(SecondsUntilLoads(page, 2, 5), 1.1);
    // A slow load is not cut short for ever: the next try waits longer.
    RunFor(PageSupervisor::LOAD_TIMEOUT + 5);
    EXPECT_EQ(page.Loads().size(), 2u);
    page.DispatchMessage("quorvel://qv_ready");
    EXPECT_EQ(told.back().State(), ConnectionState::Ready);
}

TEST_F(PageHealingTest, ABrowserThatStopsAnsweringIsReplacedAndNothingQueuedIsLost) {
    engine::LogCapture log;
    auto& page = StartReady();
    // The page still records the scripts it is handed, but their results are held back, which
    // looks like a hung browser.
    page.holdResults = true;
    Social::ReportLeaderboardScore("board", 10);
    RunFrames(1);
    ASSERT_EQ(page.Evaluated().size(), 1u);
    RunFor(10.5);
    EXPECT_EQ(page.BrowserRestarts(), 1) << "no answer for 10 s: a hung browser";
    EXPECT_EQ(told.back().State(), ConnectionState::BrowserRestarting);
    EXPECT_TRUE(log.Contains("browser")) << "the change is written once";
    EXPECT_EQ(QueueSize(), 1u) << "the report waits for the new browser";
    // Taken as a count because the unanswered report may have been handed over more than once by
    // now.
    const size_t sent = page.Evaluated().size();
    RunFor(3);
    EXPECT_EQ(page.Evaluated().size(), sent) << "nothing is sent before the new page is ready";
    ASSERT_GE(page.Loads().size(), 2u) << "the page is loaded in a new browser";

    // Must come before the ready message, or the new page would leave the report unanswered too.
    page.holdResults = false;
    page.DispatchMessage("quorvel://qv_ready");
    RunFrames(2);
    ASSERT_EQ(page.Evaluated().size(), sent + 1);
    EXPECT_NE(page.Evaluated().back().find("apiReportLeaderboardScoresAsync"), std::string::npos);
    EXPECT_EQ(told.back().State(), ConnectionState::Ready);
    EXPECT_EQ(page.BrowserRestarts(), 1);
}

TEST_F(PageHealingTest, ADeadBrowserIsToldAsSuchAndTheNewPageLogsThePlayerInAgainFirst) {
    engine::LogCapture log;
    auto& page = StartReady();
    Auth::AuthorizeAsGuest("Player");
    RunFor(1.5);
    // The login must have left the queue by now; otherwise the login seen after the restart could
    // be this leftover and not a new one.
    for (const auto& c : System().GetQueue()) ASSERT_EQ(c->Code().find("apiAuthAsGuest"), std::string::npos);
    page.DispatchMessage("quorvel://authorised?{\"quorvel_id\":\"p\",\"name\":\"Player\"}");
    RunFor(2);
    ASSERT_TRUE(QuorvelSystem::IsAuthorized());
    // From here on, index 0 is the first script handed over after the browser stopped.
    page.ClearEvaluated();
    // This error code, unlike the load errors above, leads to the restarting state instead of the
    // unreachable one.
    page.RaisePageError(engine::WebView::ERROR_BROWSER_STOPPED,
                        "The web view's browser /usr/bin/chromium-headless-shell stopped (signal 9)");
    EXPECT_FALSE(System().QVReactReady());
    EXPECT_FALSE(QuorvelSystem::IsAuthorized()) << "a new browser's page knows no session";
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().State(), ConnectionState::BrowserRestarting);
    auto warnings = log.Texts(engine::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("/usr/bin/chromium-headless-shell stopped (signal 9)"), std::string::npos)
        << warnings[0];
    Social::ReportLeaderboardScore("board", 10);
    RunFor(0.5);
    EXPECT_TRUE(page.Evaluated().empty() ||
                page.Evaluated().back().find("apiReportLeaderboardScoresAsync") == std::string::npos);
    SecondsUntilLoads(page, 2);
    page.DispatchMessage("quorvel://qv_ready");
    RunFrames(4);
    ASSERT_GE(page.Evaluated().size(), 2u);
    // The report was queued before the new page was ready, yet the login goes first.
    EXPECT_EQ(page.Evaluated()[0], "window.globalReactFunctions.apiAuthAsGuest('Player');");
    EXPECT_NE(page.Evaluated()[1].find("apiReportLeaderboardScoresAsync"), std::string::npos);
}

}  // namespace
