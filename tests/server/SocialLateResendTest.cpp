// The game resends an unconfirmed report under its key until it is
// answered, however long its answers were lost and across restarts of the
// service: each report counts once. The service's clock is moved by hand.
#include <atomic>
#include <memory>

#include "SocialFixture.h"

namespace testsupport {
namespace {

using nlohmann::json;

TEST_P(SocialTest, AReportResentDaysLaterAfterARestartCountsOnce) {
    auto now = std::make_shared<std::atomic<int64_t>>(1'800'000'000);
    auto clock = [now](devserver::Options& o) { o.limits.clock = [now] { return now->load(); }; };
    RestartWith(clock);
    ASSERT_TRUE(failure.empty()) << failure;
    const std::string t = Guest("late-a", "Lou");
    auto score = [&](int value, const std::string& key) {
        return Post("/page/leaderboards/report",
                    {{"leaderboard_id", "highscores"}, {"score", std::to_string(value)}, {"report_key", key}}, t);
    };
    auto progress = [&](int value, const std::string& key) {
        return Post("/page/achievements/report", {{"ach_id", 2}, {"progress", value}, {"report_key", key}}, t);
    };
    const PageAnswer firstScore = score(500, "dev|1|highscores|500|");
    const PageAnswer secondScore = score(700, "dev|2|highscores|700|");
    const PageAnswer firstProgress = progress(4, "dev|3|2|4");
    const PageAnswer secondProgress = progress(3, "dev|4|2|3");
    for (const PageAnswer* a : {&firstScore, &secondScore, &firstProgress, &secondProgress})
        ASSERT_EQ(a->status, 200) << a->body.dump();
    EXPECT_EQ(secondProgress.body["scores"], 7);

    // Their answers were lost; the route was down for two days, and the
    // service was restarted meanwhile.
    *now += 2 * 24 * 3600;
    RestartWith(clock);
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_EQ(progress(4, "dev|3|2|4").body, firstProgress.body);
    EXPECT_EQ(progress(3, "dev|4|2|3").body, secondProgress.body);
    EXPECT_EQ(score(500, "dev|1|highscores|500|").body, firstScore.body);
    EXPECT_EQ(score(700, "dev|2|highscores|700|").body, secondScore.body);
    // A new report adds to what was counted once.
    EXPECT_EQ(progress(1, "dev|5|2|1").body["scores"], 8);
    EXPECT_EQ(Get("/page/leaderboards/highscores", t).body["score"], 700);
}

}  // namespace
}  // namespace testsupport
