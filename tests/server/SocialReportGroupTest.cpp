// Score reports of many players at once share commits: each is still
// answered on its own, a repeat counts once, a refused report leaves the
// others of its group in place. Over HTTP on both back ends, and the group
// itself on a SQLite file.
#include <stdlib.h>

#include <filesystem>
#include <latch>
#include <thread>

#include "SocialFixture.h"
#include "server/db/Database.h"
#include "server/social/CommitGroup.h"
#include "server/social/PageError.h"

namespace testsupport {
namespace {

using nlohmann::json;

TEST_P(SocialTest, ConcurrentReportsAreEachAnsweredAndCountedOnce) {
    constexpr int PLAYERS = 6, REPORTS = 15;
    std::vector<std::string> tokens;
    for (int p = 0; p < PLAYERS; ++p) tokens.push_back(Guest("cr" + std::to_string(p), "P" + std::to_string(p)));
    // One throttled player beside them: its refusals share groups with the others' reports.
    const std::string slow = Guest("crt", "Slow", THROTTLED_GAME, THROTTLED_KEY);
    std::vector<std::vector<PageAnswer>> answers(PLAYERS), repeats(PLAYERS);
    std::vector<PageAnswer> slowAnswers;
    {
        std::vector<std::thread> threads;
        for (int p = 0; p < PLAYERS; ++p)
            threads.emplace_back([&, p] {
                httplib::Client c("127.0.0.1", service->Port());
                auto report = [&](int i) {
                    json body = {{"leaderboard_id", "highscores"},
                                 {"score", std::to_string(100 * p + i)},
                                 {"report_key", "k" + std::to_string(i)}};
                    auto r = c.Post("/page/leaderboards/report", {{"Authorization", "Bearer " + tokens[p]}},
                                    body.dump(), "application/json");
                    return r ? PageAnswer{r->status, json::parse(r->body, nullptr, false)} : PageAnswer{};
                };
                for (int i = 0; i < REPORTS; ++i) {
                    answers[p].push_back(report(i));
                    if (i % 5 == 0) repeats[p].push_back(report(i));  // sent again, unconfirmed
                }
            });
        threads.emplace_back([&] {
            httplib::Client c("127.0.0.1", service->Port());
            for (int i = 0; i < REPORTS; ++i) {
                json body = {{"leaderboard_id", "highscores"}, {"score", std::to_string(i)},
                             {"report_key", "s" + std::to_string(i)}};
                auto r = c.Post("/page/leaderboards/report", {{"Authorization", "Bearer " + slow}}, body.dump(),
                                "application/json");
                slowAnswers.push_back(r ? PageAnswer{r->status, json::parse(r->body, nullptr, false)} : PageAnswer{});
            }
        });
        for (auto& t : threads) t.join();
    }
    for (int p = 0; p < PLAYERS; ++p) {
        for (int i = 0; i < REPORTS; ++i) {
            ASSERT_EQ(answers[p][i].status, 200) << p << " " << i;
            EXPECT_EQ(answers[p][i].body["score"], 100 * p + i);
            EXPECT_EQ(answers[p][i].body["new_best"], true);
        }
        // A repeat gets its first answer, not a second "new best".
        for (size_t r = 0; r < repeats[p].size(); ++r) {
            EXPECT_EQ(repeats[p][r].status, 200);
            EXPECT_EQ(repeats[p][r].body, answers[p][r * 5].body) << p << " " << r;
        }
    }
    ASSERT_EQ(slowAnswers[0].status, 200);
    for (size_t i = 1; i < slowAnswers.size(); ++i) {
        EXPECT_EQ(slowAnswers[i].status, 429) << i;
        EXPECT_EQ(slowAnswers[i].body["code"], 15);
    }

    PageAnswer board = Get("/page/leaderboards/highscores", tokens[0]);
    ASSERT_EQ(board.status, 200);
    const json& records = board.body["records"];
    ASSERT_EQ(records.size(), static_cast<size_t>(PLAYERS));
    for (int r = 0; r < PLAYERS; ++r) {
        EXPECT_EQ(records[r]["score"], 100 * (PLAYERS - 1 - r) + REPORTS - 1);
        EXPECT_EQ(records[r]["globalRank"], r + 1);
    }
    EXPECT_EQ(Get("/page/leaderboards/highscores", slow).body["score"], 0);
}

// A work that throws inside a shared transaction: the group is rolled back
// and run again work by work, so the others' rows are committed once each.
TEST(CommitGroupTest, AFailingWorkCostsTheOthersOfItsGroupNothing) {
    char pattern[] = "/tmp/qvtest-group-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    {
        auto db = devserver::Database::Open((dir / "g.db").string(), 8);
        db->With([](devserver::Connection& c) { c.ExecScript("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER);"); });
        devserver::social::CommitGroup group(*db);
        constexpr int CALLERS = 8, ROUNDS = 20;
        std::vector<std::thread> threads;
        std::vector<int> failures(CALLERS), answered(CALLERS);
        for (int round = 0; round < ROUNDS; ++round) {
            std::latch queued(CALLERS);
            for (int k = 0; k < CALLERS; ++k)
                threads.emplace_back([&, k] {
                    queued.count_down();
                    const int id = round * CALLERS + k;
                    try {
                        auto answer = group.Run([&](devserver::Connection& c) -> json {
                            c.Query("INSERT INTO t (id, n) VALUES ($1, 1) ON CONFLICT (id) DO UPDATE SET n = n + 1",
                                    {int64_t{id}});
                            // The first caller holds its group until the others are queued behind it.
                            if (k == 0) queued.wait();
                            if (k == 3) throw devserver::social::PageError(429, 15, "LeaderboardReportsTooOften");
                            return id;
                        });
                        if (answer == id) ++answered[k];
                    } catch (const devserver::social::PageError&) {
                        ++failures[k];
                    }
                });
            for (auto& t : threads) t.join();
            threads.clear();
        }
        for (int k = 0; k < CALLERS; ++k) {
            EXPECT_EQ(failures[k], k == 3 ? ROUNDS : 0) << k;
            EXPECT_EQ(answered[k], k == 3 ? 0 : ROUNDS) << k;
        }
        devserver::Rows rows = db->With([](devserver::Connection& c) {
            return c.Query("SELECT COUNT(*), COALESCE(MAX(n), 0), COALESCE(SUM(id % 8 = 3), 0) FROM t");
        });
        EXPECT_EQ(rows.Int(0, 0), (CALLERS - 1) * ROUNDS);
        EXPECT_EQ(rows.Int(0, 1), 1);  // a rolled back run left nothing behind
        EXPECT_EQ(rows.Int(0, 2), 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace testsupport
