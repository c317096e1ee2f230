// A database whose report keys are still in the one table of older
// releases: the service killed, upgraded and killed again answers every
// resent report with its first answer, and counts none of them again.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/db/Database.h"
#include "server/social/ReportLog.h"
#include "tests/support/ServiceProcess.h"

namespace {

using nlohmann::json;

constexpr const char* GAME = "5b1e9c3a-7d2f-4a6e-b8c0-3e5f7a9b1d2c";
constexpr const char* KEY = "Rk4mW8pZ2nQv6tXy9bLs";
constexpr const char* BOARD = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";

std::unique_ptr<testsupport::ServiceProcess> Launch(const std::filesystem::path& dir) {
    return std::make_unique<testsupport::ServiceProcess>(
        QV_DEVSERVER_BINARY,
        std::vector<std::string>{"--data", (dir / "data").string(), "--games", (dir / "games.json").string()});
}

class Page {
public:
    explicit Page(int port) : m_client("127.0.0.1", port) {
        m_client.set_connection_timeout(5);
        m_client.set_read_timeout(10);
    }
    json Post(const std::string& path, const json& body, const std::string& token = {}) {
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        auto r = m_client.Post(path, headers, body.dump(), "application/json");
        EXPECT_TRUE(r && r->status == 200) << path << (r ? " " + r->body : std::string());
        return r ? json::parse(r->body, nullptr, false) : json();
    }
    std::string Guest(const std::string& device) {
        return Post("/page/auth/guest",
                    {{"game_id", GAME}, {"public_key", KEY}, {"device_id", device}, {"display_name", device}})
            .value("token", "");
    }
    json Report(const std::string& token, int score, const std::string& key) {
        return Post("/page/leaderboards/report",
                    {{"leaderboard_id", BOARD}, {"score", std::to_string(score)}, {"report_key", key}}, token);
    }

private:
    httplib::Client m_client;
};

int64_t Count(devserver::Database& db, const std::string& from) {
    return db.With([&](devserver::Connection& c) { return c.Query("SELECT COUNT(*) FROM " + from).Int(0, 0); });
}

TEST(ReportKeyUpgrade, KeysOfTheOldTableAnswerResendsOnceAcrossTheUpgradeAndKills) {
    char pattern[] = "/tmp/qvkeys-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    std::ofstream(dir / "games.json") << json{{"games",
                                               {{{"game_id", GAME},
                                                 {"public_key", KEY},
                                                 {"leaderboards", {{{"id", BOARD}, {"name", "High scores"}}}},
                                                 {"page", {{"report_interval_ms", 0}}}}}}}
                                             .dump();
    struct Sent {
        std::string token;
        int score;
        std::string key;
        json answer;
    };
    std::vector<Sent> sent;
    auto first = Launch(dir);
    ASSERT_GT(first->port(), 0) << first->firstLine;
    {
        Page page(first->port());
        for (int p = 0; p < 3; ++p) {
            const std::string token = page.Guest("upgrade-" + std::to_string(p));
            // A new best, then one that is not.
            for (const auto& [score, key] : {std::pair{100 + p, "best"}, std::pair{50, "low"}}) {
                sent.push_back({token, score, std::to_string(p) + "-" + key, json()});
                sent.back().answer = page.Report(token, score, sent.back().key);
            }
        }
    }
    first->Kill();

    // The keys as an older release kept them: one table, and the step that
    // moves them not applied.
    const std::string file = (dir / "data" / "devserver.sqlite3").string();
    {
        auto db = devserver::Database::Open(file, 1);
        std::string all;
        std::string drop;
        for (const std::string& table : devserver::social::ReportLog::RING.Tables()) {
            all += (all.empty() ? "" : " UNION ALL ") +
                   ("SELECT player_id, report_key, answer, created_at FROM " + table);
            drop += "DROP TABLE " + table + ";\n";
        }
        db->With([&](devserver::Connection& c) {
            c.ExecScript(R"(
CREATE TABLE page_reports (
  player_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  report_key TEXT NOT NULL,
  answer TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (player_id, report_key)
) WITHOUT ROWID;
INSERT INTO page_reports )" + all + ";\n" + drop + R"(
CREATE INDEX page_reports_age ON page_reports (player_id, created_at);
CREATE INDEX page_reports_created ON page_reports (created_at);
DELETE FROM schema_migrations WHERE version = 108;
)");
        });
        ASSERT_EQ(Count(*db, "page_reports"), static_cast<int64_t>(sent.size()));
    }

    auto resendAll = [&](int port, const char* when) {
        Page page(port);
        for (const Sent& s : sent)
            EXPECT_EQ(page.Report(s.token, s.score, s.key), s.answer) << when << ", key " << s.key;
    };
    auto second = Launch(dir);
    ASSERT_GT(second->port(), 0) << second->firstLine;
    {
        // A new best above everyone: a report counted again would answer
        // a lower rank, or no new best.
        Page page(second->port());
        const std::string top = page.Guest("upgrade-top");
        sent.push_back({top, 1000, "top", page.Report(top, 1000, "top")});
        EXPECT_EQ(sent.back().answer["rank"], 1);
    }
    resendAll(second->port(), "after the upgrade");
    second->Kill();
    {
        auto db = devserver::Database::Open(file, 1);
        int64_t kept = 0;
        for (const std::string& table : devserver::social::ReportLog::RING.Tables())
            kept += Count(*db, table);
        EXPECT_EQ(kept, static_cast<int64_t>(sent.size()));
        EXPECT_EQ(db->With([](devserver::Connection& c) {
            return c.Query("SELECT COUNT(*) FROM sqlite_master WHERE name = 'page_reports'").Int(0, 0);
        }), 0);
    }

    auto third = Launch(dir);
    ASSERT_GT(third->port(), 0) << third->firstLine;
    resendAll(third->port(), "after a kill");
    third->Kill();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
