// A database whose score rows still name their board by its game's and its
// own id texts: the service killed, upgraded to boards by number and killed
// again answers the same ranks, scores and custom data on every board, the
// same board id in two games kept apart, and keeps counting new bests.
#include <string>
#include <vector>

#include "UpgradeFixture.h"

namespace testsupport {
namespace {

using nlohmann::json;

struct NumberedGame {
    const char* game;
    const char* key;
    std::vector<const char*> boards;
};
// The second game names one of its boards as the first does.
const NumberedGame NUMBERED_GAMES[] = {
    {"2c4e6a8b-0d1f-4a3c-9e5b-7d9f1b3d5f7a", "Gm1kQ7wX3pZ9nR5tV2bL",
     {"1f2e3d4c-5b6a-4978-8a9b-0c1d2e3f4a5b", "6a5b4c3d-2e1f-4a0b-9c8d-7e6f5a4b3c2d"}},
    {"8e7d6c5b-4a3f-4e2d-8c1b-0a9f8e7d6c5b", "Hn2lR8xY4qA0oS6uW3cM", {"1f2e3d4c-5b6a-4978-8a9b-0c1d2e3f4a5b"}},
};

TEST_P(UpgradeTest, ScoreRowsNamingBoardsByTextKeepEveryRankAcrossTheUpgradeToNumbersAndKills) {
    if (IsSkipped() || HasFatalFailure())
        return;
    json games = json::array();
    for (const NumberedGame& g : NUMBERED_GAMES) {
        json boards = json::array();
        for (const char* b : g.boards)
            boards.push_back({{"id", b}, {"name", "Board"}});
        games.push_back({{"game_id", g.game},
                         {"public_key", g.key},
                         {"leaderboards", boards},
                         {"page", {{"report_interval_ms", 0}, {"top_rows", 100}}}});
    }
    WriteGames({{"games", games}});

    struct Player {
        size_t game;
        std::string token;
    };
    std::vector<Player> players;
    auto first = Launch();
    ASSERT_GT(first->port(), 0) << first->firstLine;
    {
        ProcessPage page(first->port());
        for (size_t g = 0; g < std::size(NUMBERED_GAMES); ++g)
            for (int p = 0; p < 4; ++p) {
                players.push_back(
                    {g, page.Guest(NUMBERED_GAMES[g].game, NUMBERED_GAMES[g].key, "rows-" + std::to_string(g) + "-" + std::to_string(p))});
                // Scores that tie and differ per board, each with its own custom data.
                for (size_t b = 0; b < NUMBERED_GAMES[g].boards.size(); ++b)
                    page.Post("/page/leaderboards/report",
                              {{"leaderboard_id", NUMBERED_GAMES[g].boards[b]},
                               {"score", std::to_string(100 * (1 + (p + static_cast<int>(b + g)) % 3))},
                               {"custom_data", "c" + std::to_string(g) + std::to_string(b) + std::to_string(p)}},
                              players.back().token);
            }
    }
    // Every player's view of every board of its game; avatar addresses name
    // the port, which changes with each start.
    auto views = [&](int port) {
        ProcessPage page(port);
        std::vector<json> out;
        for (const Player& player : players)
            for (const char* board : NUMBERED_GAMES[player.game].boards) {
                json view = page.Get(std::string("/page/leaderboards/") + board, player.token);
                json records = view["records"];
                for (json& row : records)
                    row.erase("avatar_url");
                out.push_back({{"rank", view["rank"]}, {"score", view["score"]}, {"records", records}});
            }
        return out;
    };
    const std::vector<json> before = views(first->port());
    ASSERT_EQ(before.size(), 12u);
    EXPECT_EQ(before[0]["records"].size(), 4u);
    first->Kill();

    // The rows as an older release kept them, and the step that numbers
    // the boards not applied.
    {
        auto db = OpenDatabase();
        db->With([&](devserver::Connection& c) {
            c.ExecScript(R"(
CREATE TABLE page_scores_by_text (
  game_id TEXT NOT NULL,
  leaderboard_id TEXT NOT NULL,
  player_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  score BIGINT NOT NULL,
  custom_data TEXT NOT NULL DEFAULT '',
  updated_at BIGINT NOT NULL,
  last_report_ms BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (game_id, leaderboard_id, player_id)
);
INSERT INTO page_scores_by_text
  SELECT b.game_id, b.leaderboard_id, s.player_id, s.score, s.custom_data, s.updated_at, s.last_report_ms
  FROM page_scores s JOIN page_boards b ON b.id = s.board_no;
DROP TABLE page_scores;
DROP TABLE page_boards;
ALTER TABLE page_scores_by_text RENAME TO page_scores;
CREATE INDEX page_scores_rank ON page_scores (game_id, leaderboard_id, score DESC, updated_at, player_id);
DELETE FROM schema_migrations WHERE version = 109;
)");
            ASSERT_EQ(c.Query("SELECT COUNT(*) FROM page_scores").Int(0, 0), 12);
        });
    }

    auto second = Launch();
    ASSERT_GT(second->port(), 0) << second->firstLine;
    EXPECT_EQ(views(second->port()), before);
    {
        // A new best on the board both games name: first in its own game,
        // nowhere in the other.
        ProcessPage page(second->port());
        const std::string top = page.Guest(NUMBERED_GAMES[1].game, NUMBERED_GAMES[1].key, "rows-top");
        EXPECT_EQ(page.Post("/page/leaderboards/report",
                            {{"leaderboard_id", NUMBERED_GAMES[1].boards[0]}, {"score", "1000"}}, top)["rank"],
                  1);
        players.push_back({1, top});
    }
    const std::vector<json> after = views(second->port());
    // The first game's views are as before; the second's have one row more.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(after[i], before[i]) << i;
    for (size_t i = 8; i < 12; ++i) {
        EXPECT_EQ(after[i]["records"].size(), 5u) << i;
        EXPECT_EQ(after[i]["rank"], before[i]["rank"].get<int>() + 1) << i;
    }
    second->Kill();
    {
        auto db = OpenDatabase();
        EXPECT_EQ(db->With([](devserver::Connection& c) {
            return c.Query("SELECT COUNT(*) FROM page_boards").Int(0, 0);
        }), 3);
    }

    auto third = Launch();
    ASSERT_GT(third->port(), 0) << third->firstLine;
    EXPECT_EQ(views(third->port()), after);
    third->Kill();
}

}  // namespace
}  // namespace testsupport
