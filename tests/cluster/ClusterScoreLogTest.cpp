// The change log of new bests carries each row's custom data, so that the
// other services show it without reading the row again. A database whose
// log was one table written before it carried custom data, its rows naming
// boards by their UUID texts, keeps those rows through the upgrades to the
// ring of tables and to board numbers and the restarts after them, and the
// services still show the custom data of every player.
#include <functional>
#include <thread>

#include "ClusterFixture.h"
#include "server/db/Database.h"
#include "server/social/BoardSync.h"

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
        auto r = PageGet(*Direct(instance), token, std::string("/page/leaderboards/") + BOARD);
        EXPECT_TRUE(r && r->status == 200);
        return RowsOf(r);
    }
    static std::map<std::string, std::pair<int64_t, std::string>> RowsOf(
        const httplib::Result& r) {
        std::map<std::string, std::pair<int64_t, std::string>> out;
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
            int64_t n = 0;
            for (const std::string& table : devserver::social::BoardSync::CHANGES.Tables())
                n += c.Query("SELECT COUNT(*) FROM " + table).Int(0, 0);
            return n;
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
    // The database as an older release left it: one log table, with WAL
    // and no custom data, boards named by their texts, and the steps that
    // change that not applied.
    devserver::Database::Open(postgres->Url(), 1)->With([](devserver::Connection& c) {
        std::string all;
        for (const std::string& table : devserver::social::BoardSync::CHANGES.Tables())
            all += (all.empty() ? "" : " UNION ALL ") +
                   ("SELECT b.game_id, b.leaderboard_id, c.version, c.player_id, c.score, c.updated_at, "
                    "c.writer FROM " + table + " c JOIN page_boards b ON b.id = c.board_no");
        std::string script = "CREATE TABLE page_score_changes AS " + all +
                             "; ALTER TABLE page_score_changes ADD PRIMARY KEY (game_id, leaderboard_id, "
                             "version)";
        for (const std::string& table : devserver::social::BoardSync::CHANGES.Tables())
            script += "; DROP TABLE " + table;
        c.ExecScript(script + "; DELETE FROM schema_migrations WHERE version IN (6, 7, 8, 110)");
    });
    auto oldRows = [this] {
        return devserver::Database::Open(postgres->Url(), 1)->With([](devserver::Connection& c) {
            return c.Query("SELECT COUNT(*) FROM page_score_changes").Int(0, 0);
        });
    };
    const int64_t logged = oldRows();
    ASSERT_GE(logged, 4);

    ASSERT_TRUE(StartAll());
    EXPECT_EQ(LoggedRows(), logged);
    for (const std::string& table : devserver::social::BoardSync::CHANGES.Tables())
        EXPECT_EQ(devserver::Database::Open(postgres->Url(), 1)->With([&](devserver::Connection& c) {
            return c.Query("SELECT relpersistence FROM pg_class WHERE relname = $1", {table}).Text(0, 0);
        }), "u") << table;
    // The rows name their board by its number now, not by texts.
    for (const std::string& table : devserver::social::BoardSync::CHANGES.Tables())
        EXPECT_EQ(devserver::Database::Open(postgres->Url(), 1)->With([&](devserver::Connection& c) {
            return c.Query("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM "
                           "information_schema.columns WHERE table_name = $1",
                           {table})
                .Text(0, 0);
        }), "board_no,version,player_id,score,updated_at,writer,custom_data") << table;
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
            int64_t n = 0;
            for (const std::string& table : devserver::social::BoardSync::CHANGES.Tables())
                n += c.Query("SELECT COUNT(*) FROM " + table + " WHERE custom_data IS NULL").Int(0, 0);
            return n;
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

TEST_F(ClusterScoreLog, APostgresCrashEmptiesTheLogAndEveryServiceComesBackToExactRanks) {
    if (IsSkipped() || HasFatalFailure())
        return;
    std::vector<std::string> tokens;
    for (int p = 0; p < 3; ++p) {
        tokens.push_back(
            PageLogin(*Direct(0), "crash-" + std::to_string(p), "Crash " + std::to_string(p))
                .first);
        ASSERT_FALSE(tokens.back().empty());
        Report(0, tokens.back(), 10 + p, "c" + std::to_string(p));
    }
    for (size_t s = 0; s < instances.size(); ++s)
        ASSERT_EQ(Rows(s, tokens[0]).size(), 3u) << instances[s].name;
    // Reports the second service has not applied yet when PostgreSQL dies.
    Report(0, tokens[0], 100, "top");
    Report(0, tokens[1], 50, "second");
    // A checkpoint makes the reports' rows outlive the crash (the test's
    // PostgreSQL runs without fsync, whose commits a crash may take back).
    devserver::Database::Open(postgres->Url(), 1)->With(
        [](devserver::Connection& c) { c.ExecScript("CHECKPOINT"); });
    ASSERT_TRUE(postgres->Crash());
    ASSERT_TRUE(postgres->StartAgain());
    EXPECT_EQ(LoggedRows(), 0);
    // Each service answers, and is exact again by itself once its
    // rebuild ends; /healthz says when.
    for (size_t s = 0; s < instances.size(); ++s) {
        std::map<std::string, std::pair<int64_t, std::string>> rows;
        std::string health;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto r = PageGet(*Direct(s), tokens[2], std::string("/page/leaderboards/") + BOARD);
            auto h = Direct(s)->Get("/healthz");
            if (r && r->status == 200 && h && h->status == 200) {
                rows = RowsOf(r);
                health = Json(h).value("leaderboards", "");
                if (health == "caught_up" && rows["Crash 0"].first == 100 &&
                    rows["Crash 1"].first == 50)
                    break;
            }
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(health, "caught_up") << instances[s].name;
        EXPECT_EQ(rows["Crash 0"].first, 100) << instances[s].name;
        EXPECT_EQ(rows["Crash 1"].first, 50) << instances[s].name;
        EXPECT_EQ(rows["Crash 2"].first, 12) << instances[s].name;
    }
    // New bests after the crash are logged again and read at once. A
    // pooled connection the crash broke answers 503 once, as a client is
    // told to try again; so does each service until it has a new one.
    auto untilAnswered = [](const std::function<httplib::Result()>& send) {
        httplib::Result r = send();
        for (int i = 0; i < 40 && r && r->status == 503; ++i) {
            std::this_thread::sleep_for(50ms);
            r = send();
        }
        return r;
    };
    auto sent = untilAnswered([&] {
        return PagePost(*Direct(0), tokens[2], "/page/leaderboards/report",
                        {{"leaderboard_id", BOARD}, {"score", 200}, {"custom_data", "after"}});
    });
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 200) << sent->body;
    auto read = untilAnswered([&] {
        return PageGet(*Direct(1), tokens[0], std::string("/page/leaderboards/") + BOARD);
    });
    ASSERT_TRUE(read);
    ASSERT_EQ(read->status, 200);
    EXPECT_EQ(Json(read)["records"][0].value("display_name", ""), "Crash 2");
    EXPECT_EQ(Json(read)["records"][0].value("score", 0), 200);
    EXPECT_EQ(LoggedRows(), 1);
}

}  // namespace
}  // namespace clustertest
