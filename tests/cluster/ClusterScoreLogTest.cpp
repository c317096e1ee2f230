// The change log of new bests carries each row's custom data, so that the
// other services show it without reading the row again. A database whose
// log was written before it carried custom data keeps those rows through
// the upgrade and the restarts after it, and the services still show the
// custom data of every player.
#include "ClusterFixture.h"
#include "server/db/Database.h"

namespace clustertest {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class ClusterScoreLog : public ClusterTest {
protected:
    void SetUp() override { StartCluster(2); }

    void Report(size_t instance, const std::string& token, int64_t score,
                const std::string& custom) {
        auto r = PagePost(*Direct(instance), token, "/page/leaderboards/report",
                          {{"leaderboard_id", BOARD}, {"score", score}, {"custom_data", custom}});
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
    }
    // Each top row's display name with its score and custom data.
    std::map<std::string, std::pair<int64_t, std::string>> Rows(size_t instance,
                                                                const std::string& token) {
        std::map<std::string, std::pair<int64_t, std::string>> out;
        auto r = PageGet(*Direct(instance), token, std::string("/page/leaderboards/") + BOARD);
        EXPECT_TRUE(r && r->status == 200);
        if (!r || r->status != 200)
            return out;
        const json board = Json(r);
        for (const json& row : board["records"])
            out[row.value("display_name", "")] = {row.value("score", int64_t{0}),
                                                  row.value("custom_data", "")};
        return out;
    }
    int64_t LoggedRows() {
        return devserver::Database::Open(postgres->Url(), 1)->With([](devserver::Connection& c) {
            return c.Query("SELECT COUNT(*) FROM page_score_changes").Int(0, 0);
        });
    }
    bool StopAll() {
        for (Instance& instance : instances)
            if (!instance.process->Stop(SIGKILL, 5s))
                return false;
        return true;
    }
    bool StartAll() {
        for (size_t i = 0; i < instances.size(); ++i)
            if (!StartAgain(i))
                return false;
        return true;
    }
};

TEST_F(ClusterScoreLog, CustomDataOfANewBestShowsOnTheOtherServiceAtOnce) {
    if (IsSkipped() || HasFatalFailure())
        return;
    auto [ann, annId] = PageLogin(*Direct(0), "log-ann", "Ann");
    auto [ben, benId] = PageLogin(*Direct(1), "log-ben", "Ben");
    ASSERT_FALSE(ann.empty());
    ASSERT_FALSE(ben.empty());
    // Both services hold the rows' texts before they change.
    Report(0, ann, 10, "ann-1");
    Report(1, ben, 20, "ben-1");
    for (size_t s = 0; s < 2; ++s) {
        auto rows = Rows(s, ann);
        EXPECT_EQ(rows["Ann"], std::make_pair(int64_t{10}, std::string("ann-1"))) << s;
        EXPECT_EQ(rows["Ben"], std::make_pair(int64_t{20}, std::string("ben-1"))) << s;
    }
    // Each new best on one service, read at once on the other; a report
    // that is no new best leaves the custom data of the best.
    Report(0, ann, 30, "ann-2");
    EXPECT_EQ(Rows(1, ben)["Ann"], std::make_pair(int64_t{30}, std::string("ann-2")));
    Report(1, ben, 40, "ben-2");
    Report(1, ben, 5, "ben-low");
    EXPECT_EQ(Rows(0, ann)["Ben"], std::make_pair(int64_t{40}, std::string("ben-2")));
    Report(0, ann, 50, "");
    EXPECT_EQ(Rows(1, ann)["Ann"], std::make_pair(int64_t{50}, std::string()));
}

TEST_F(ClusterScoreLog, RowsLoggedBeforeTheLogHadCustomDataSurviveTheUpgradeAndRestarts) {
    if (IsSkipped() || HasFatalFailure())
        return;
    std::vector<std::string> tokens;
    for (int p = 0; p < 4; ++p) {
        tokens.push_back(
            PageLogin(*Direct(0), "old-" + std::to_string(p), "Old " + std::to_string(p)).first);
        ASSERT_FALSE(tokens.back().empty());
        Report(static_cast<size_t>(p % 2), tokens.back(), 100 + p, "old-" + std::to_string(p));
    }
    ASSERT_TRUE(StopAll());
    // The database as the release before left it: no custom data in the
    // log, and the step that adds it not applied.
    devserver::Database::Open(postgres->Url(), 1)->With([](devserver::Connection& c) {
        c.ExecScript(
            "ALTER TABLE page_score_changes DROP COLUMN custom_data; DELETE FROM "
            "schema_migrations WHERE version = 6");
    });
    const int64_t logged = LoggedRows();
    ASSERT_GE(logged, 4);

    ASSERT_TRUE(StartAll());
    EXPECT_EQ(LoggedRows(), logged);
    auto expectRows = [&](const std::vector<std::string>& custom, const char* when) {
        for (size_t s = 0; s < instances.size(); ++s) {
            auto rows = Rows(s, tokens[0]);
            for (int p = 0; p < 4; ++p)
                EXPECT_EQ(rows["Old " + std::to_string(p)],
                          std::make_pair(int64_t{100 + p + (p == 0 ? 100 : 0)},
                                         custom[static_cast<size_t>(p)]))
                    << when << ", " << instances[s].name << ", player " << p;
        }
    };
    // A new best on one service after the upgrade: both show it with the
    // old rows around it.
    auto loggedNull = [&] {
        return devserver::Database::Open(postgres->Url(), 1)->With([](devserver::Connection& c) {
            return c.Query("SELECT COUNT(*) FROM page_score_changes WHERE custom_data IS NULL")
                .Int(0, 0);
        });
    };
    EXPECT_EQ(loggedNull(), logged);
    for (size_t s = 0; s < instances.size(); ++s)
        Rows(s, tokens[0]);  // every service has the board in memory
    Report(1, tokens[0], 200, "new-0");
    const std::vector<std::string> after{"new-0", "old-1", "old-2", "old-3"};
    expectRows(after, "after the upgrade");

    ASSERT_TRUE(StopAll());
    ASSERT_TRUE(StartAll());
    EXPECT_EQ(LoggedRows(), logged + 1);
    EXPECT_EQ(loggedNull(), logged);
    expectRows(after, "after a restart");
}

}  // namespace
}  // namespace clustertest
