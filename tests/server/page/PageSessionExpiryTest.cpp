// A page session that expires while the game plays: the page signs in
// again the way it signed in at the start, and the game's score report
// sent after the expiry is confirmed and shows on the board, with no
// "logged_out" on the way. The service's clock is moved by hand.
#include <atomic>
#include <memory>

#include "PageSession.h"

namespace testsupport {
namespace {

using nlohmann::json;

class PageSessionExpiry : public PageBrowserTest {
protected:
    void SetUp() override {
        PageBrowserTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        RestartWith([now = now](devserver::Options& o) {
            o.limits.clock = [now] { return now->load(); };
            o.limits.sessionLifetime = std::chrono::hours(1);
        });
        ASSERT_TRUE(failure.empty()) << failure;
    }
    std::string Run(const std::string& script) { return browser->Eval(script).get<std::string>(); }
    std::shared_ptr<std::atomic<int64_t>> now = std::make_shared<std::atomic<int64_t>>(1'800'000'000);
};

TEST_F(PageSessionExpiry, TheGameReportsAcrossAnExpiredSession) {
    browser->Navigate(PageAddress(service->Port(), "device-expiry"));
    ASSERT_TRUE(browser->WaitMessage("qv_ready"));
    ASSERT_EQ(Run("window.globalReactFunctions.apiAuthAsGuest('Ivy')"), "0");
    auto authorised = browser->WaitMessage("authorised");
    ASSERT_TRUE(authorised);
    const std::string before = browser->Eval("localStorage.getItem('qv.session.social-game') || ''");
    ASSERT_EQ(before.size(), 64u);

    *now += 3601;
    ASSERT_EQ(Get("/page/me", before).status, 401) << "the old session has ended";
    size_t from = browser->Messages().size();
    ASSERT_EQ(Run("window.globalReactFunctions.apiReportLeaderboardScoresAsync(5, 'highscores', '900', '')"),
              "0");
    auto reply = browser->WaitReply(5, from);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->args, json({{"id", 5}, {"success", true}}));
    for (const PageMessage& m : browser->Messages()) EXPECT_NE(m.action, "logged_out");

    const std::string after = browser->Eval("localStorage.getItem('qv.session.social-game') || ''");
    EXPECT_NE(after, before);
    PageAnswer me = Get("/page/me", after);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.body["quorvel_id"], authorised->args["quorvel_id"]);
    EXPECT_EQ(me.body["display_name"], "Ivy");
    PageAnswer board = Get("/page/leaderboards/highscores", after);
    EXPECT_NE(board.body.dump().find("900"), std::string::npos) << board.body.dump();
}

}  // namespace
}  // namespace testsupport
