// A database whose report keys are still in the one table of older
// releases: the service killed, upgraded and killed again answers every
// resent report with its first answer, and counts none of them again.
#include <string>
#include <vector>

#include "UpgradeFixture.h"
#include "server/social/ReportLog.h"

namespace testsupport {
namespace {

using nlohmann::json;

// Runs the service three times on one database, with a kill after each run. The first run collects
// answers to keyed reports; the test then rewrites the database into the one-table layout, so that
// the second launch has to move the keys into the ring tables again. Each answer is kept in
// `sent`, and after the second and third launches every report is sent again and must get the very
// same answer.
constexpr const char* UPGRADE_GAME = "5b1e9c3a-7d2f-4a6e-b8c0-3e5f7a9b1d2c";
constexpr const char* UPGRADE_KEY = "Rk4mW8pZ2nQv6tXy9bLs";
constexpr const char* UPGRADE_BOARD = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";

// `from` is pasted into the SQL as it stands, so it must be a table name. A missing table makes
// the query throw, which the check after the upgrade relies on.
int64_t CountRows(devserver::Database& db, const std::string& from) {
    return db.With([&](devserver::Connection& c) { return c.Query("SELECT COUNT(*) FROM " + from).Int(0, 0); });
}

json ReportWithKey(ProcessPage& page, const std::string& token, int score, const std::string& key) {
    return page.Post("/page/leaderboards/report",
                     {{"leaderboard_id", UPGRADE_BOARD}, {"score", std::to_string(score)}, {"report_key", key}}, token);
}

TEST_P(UpgradeTest, ReportKeysOfTheOldTableAnswerResendsOnceAcrossTheUpgradeAndKills) {
    if (IsSkipped() || HasFatalFailure())
        return;
    WriteGames({{"games",
                 {{{"game_id", UPGRADE_GAME},
                   {"public_key", UPGRADE_KEY},
                   {"leaderboards", {{{"id", UPGRADE_BOARD}, {"name", "High scores"}}}},
                   {"page", {{"report_interval_ms", 0}}}}}}});
    struct Sent {
        std::string token;
        int score;
        std::string key;
        json answer;
    };
    // Grows to six entries in the first run, two for each of three guests, and to seven with the
    // top score after the upgrade. The row counts below are compared with its size.
    std::vector<Sent> sent;
    auto first = Launch();
    ASSERT_GT(first->port(), 0) << first->firstLine;
    {
        ProcessPage page(first->port());
        for (int p = 0; p < 3; ++p) {
            const std::string token = page.Guest(UPGRADE_GAME, UPGRADE_KEY, "upgrade-" + std::to_string(p));
            // A new best, then one that is not.
            for (const auto& [score, key] : {std::pair{100 + p, "best"}, std::pair{50, "low"}}) {
                // The guest's number makes the keys differ between guests: guest 1 sends 101 under
                // "1-best", then 50 under "1-low".
                sent.push_back({token, score, std::to_string(p) + "-" + key, json()});
                sent.back().answer = ReportWithKey(page, token, score, sent.back().key);
            }
        }
    }
    // The service must be gone before the test opens the database and replaces tables under it.
    first->Kill();

    // The keys as an older release kept them: one table, and the step that
    // moves them not applied.
    {
        auto db = OpenDatabase();
        std::string all;
        std::string drop;
        for (const std::string& table : devserver::social::ReportLog::RING.Tables()) {
            // UNION ALL carries over every row of every ring table without merging equal ones.
            all += (all.empty() ? "" : " UNION ALL ") +
                   ("SELECT player_id, report_key, answer, created_at FROM " + table);
            drop += "DROP TABLE " + table + ";\n";
        }
        db->With([&](devserver::Connection& c) {
            // The order matters: the rows are copied before their ring tables are dropped.
            // Removing the row for version 108 makes the next launch treat that step as not yet
            // applied.
            c.ExecScript(R"(
CREATE TABLE page_reports (
  player_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  report_key TEXT NOT NULL,
  answer TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (player_id, report_key)
))" + std::string(OnPostgres() ? "" : " WITHOUT ROWID") + ";\nINSERT INTO page_reports " + all + ";\n" + drop +
                         R"(
CREATE INDEX page_reports_age ON page_reports (player_id, created_at);
CREATE INDEX page_reports_created ON page_reports (created_at);
DELETE FROM schema_migrations WHERE version = 108;
)");
        });
        // Proves that all six keys reached the old layout, so a later loss can only come from the
        // upgrade.
        ASSERT_EQ(CountRows(*db, "page_reports"), static_cast<int64_t>(sent.size()));
    }

    auto resendAll = [&](int port, const char* when) {
        // Takes the port anew because each launch has its own.
        ProcessPage page(port);
        for (const Sent& s : sent)
            EXPECT_EQ(ReportWithKey(page, s.token, s.score, s.key), s.answer) << when << ", key " << s.key;
    };
    auto second = Launch();
    ASSERT_GT(second->port(), 0) << second->firstLine;
    {
        // A new best above everyone: a report counted again would answer
        // a lower rank, or no new best.
        ProcessPage page(second->port());
        const std::string top = page.Guest(UPGRADE_GAME, UPGRADE_KEY, "upgrade-top");
        // This key is first stored after the upgrade, so the later resends cover both moved and
        // new keys. Its 1000 beats the best earlier score, 102.
        sent.push_back({top, 1000, "top", ReportWithKey(page, top, 1000, "top")});
        EXPECT_EQ(sent.back().answer["rank"], 1);
    }
    resendAll(second->port(), "after the upgrade");
    second->Kill();
    {
        auto db = OpenDatabase();
        int64_t kept = 0;
        for (const std::string& table : devserver::social::ReportLog::RING.Tables())
            kept += CountRows(*db, table);
        // Six moved keys and the new one make seven; resends must not have added rows.
        EXPECT_EQ(kept, static_cast<int64_t>(sent.size()));
        // The upgrade must also have removed the old table, not just copied from it.
        EXPECT_THROW(CountRows(*db, "page_reports"), devserver::DatabaseError);
    }

    auto third = Launch();
    ASSERT_GT(third->port(), 0) << third->firstLine;
    // Here the answers come from ring tables that an earlier process filled, so they must have
    // survived its kill.
    resendAll(third->port(), "after a kill");
    third->Kill();
}

}  // namespace
}  // namespace testsupport
