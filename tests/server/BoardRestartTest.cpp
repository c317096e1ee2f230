// Ranks come from memory, built at start from the stored rows: a service
// killed outright and started again on the same data answers the same
// ranks for every player, ties included, and keeps counting new bests.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/ServiceProcess.h"

namespace {

using nlohmann::json;

// Runs the real service binary as a child process, fills a leaderboard over HTTP, kills the
// process and starts another on the same data directory. The expected ranks are computed here from
// the reported scores, and both processes must agree with them. The player tokens from the first
// run are used again in the second, so they have to survive the restart as well. Page wraps the
// HTTP calls and is made anew for each port.
constexpr const char* RESTART_GAME = "0d5c7a9e-1b2f-4e3a-8c6d-2f4e6a8b0c1d";
constexpr const char* RESTART_KEY = "Tb7xQ2vN9kLm4pRs8wYz";
constexpr const char* RESTART_BOARD = "7e3f1a2b-4c5d-4e6f-9a0b-1c2d3e4f5a6b";

// Both launches pass the same two paths, so the second process starts from what the first one
// stored.
std::unique_ptr<testsupport::ServiceProcess> Launch(const std::string& data,
                                                    const std::string& games) {
    return std::make_unique<testsupport::ServiceProcess>(
        QV_DEVSERVER_BINARY, std::vector<std::string>{"--data", data, "--games", games});
}

// A failed request is recorded as a test failure without ending the test. The caller then gets a
// null value if no answer came, or whatever the body parsed to.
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
        EXPECT_TRUE(r && r->status == 200) << path;
        return r ? json::parse(r->body, nullptr, false) : json();
    }
    json Board(const std::string& token) {
        auto r = m_client.Get(std::string("/page/leaderboards/") + RESTART_BOARD,
                              {{"Authorization", "Bearer " + token}});
        EXPECT_TRUE(r && r->status == 200);
        return r ? json::parse(r->body, nullptr, false) : json();
    }
    std::string Guest(const std::string& device) {
        return Post("/page/auth/guest", {{"game_id", RESTART_GAME},
                                         {"public_key", RESTART_KEY},
                                         {"device_id", device},
                                         {"display_name", device}})
            .value("token", "");
    }

private:
    httplib::Client m_client;
};

TEST(BoardRestart, AKilledServiceAnswersTheSameRanksAfterItsRestart) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/qvranks-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    const std::string games = (dir / "games.json").string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the service reads it.
    std::ofstream(games) << json{{"games",
                                  {{{"game_id", RESTART_GAME},
                                    {"public_key", RESTART_KEY},
                                    {"leaderboards", {{{"id", RESTART_BOARD}, {"name", "High scores"}}}},
                                    {"page", {{"report_interval_ms", 0}, {"top_rows", 100}}}}}}}
                                .dump();

    auto first = Launch((dir / "data").string(), games);
    ASSERT_GT(first->port(), 0) << first->firstLine;
    // Three scores for 60 players: most rows tie with others on score, and
    // the earlier report of a tie ranks first.
    constexpr int PLAYERS = 60;
    std::vector<std::string> tokens;
    std::vector<int> scores;
    {
        Page page(first->port());
        for (int p = 0; p < PLAYERS; ++p) {
            tokens.push_back(page.Guest("restart-" + std::to_string(p)));
            // Gives 100, 200 and 300 in turn for players 0, 1 and 2, and so on: 20 players on each
            // score.
            scores.push_back(100 * (1 + (p * 7) % 3));
            page.Post("/page/leaderboards/report",
                      {{"leaderboard_id", RESTART_BOARD}, {"score", std::to_string(scores.back())}},
                      tokens.back());
        }
    }
    std::vector<int> order(PLAYERS);
    for (int p = 0; p < PLAYERS; ++p)
        order[p] = p;
    // The sort must be stable: players reported in index order, so keeping that order among equal
    // scores is the tie rule.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return scores[a] > scores[b]; });
    std::vector<int64_t> expected(PLAYERS);
    // Turns positions into ranks per player. Player 2 is first with 300, player 1 is 21st with 200
    // and player 0 is 41st with 100.
    for (int at = 0; at < PLAYERS; ++at)
        expected[order[at]] = at + 1;

    auto ranksOn = [&](int port) {
        Page page(port);
        std::vector<int64_t> ranks;
        // A missing rank becomes -1, which matches no expected rank.
        for (const std::string& token : tokens)
            ranks.push_back(page.Board(token).value("rank", int64_t{-1}));
        return ranks;
    };
    const std::vector<int64_t> before = ranksOn(first->port());
    EXPECT_EQ(before, expected);
    // The avatar addresses name the port, which changes with the restart.
    auto rows = [](json records) {
        for (json& row : records)
            row.erase("avatar_url");
        return records;
    };
    const json topBefore = rows(Page(first->port()).Board(tokens[0])["records"]);
    // All 60 rows fit in the 100 set by top_rows, so the comparison after the restart covers the
    // whole board.
    ASSERT_EQ(topBefore.size(), static_cast<size_t>(PLAYERS));
    // The process gets no orderly shutdown here, so only what it had already stored can carry
    // over.
    first->Kill();

    auto second = Launch((dir / "data").string(), games);
    ASSERT_GT(second->port(), 0) << second->firstLine;
    EXPECT_EQ(ranksOn(second->port()), expected);
    {
        Page page(second->port());
        EXPECT_EQ(rows(page.Board(tokens[0])["records"]), topBefore);
        // The rebuilt board keeps counting: the last player's new best
        // puts it first and everyone else one down.
        const int last = PLAYERS - 1;
        json answer = page.Post("/page/leaderboards/report",
                                {{"leaderboard_id", RESTART_BOARD}, {"score", "1000"}}, tokens[last]);
        EXPECT_EQ(answer["rank"], 1);
        EXPECT_EQ(page.Board(tokens[last])["rank"], 1);
        // The last player was 20th, so only those ahead of that move down. Player 2 goes from 1 to
        // 2, while players 0 and 1 stay at 41 and 21.
        for (int p : {0, 1, 2})
            EXPECT_EQ(page.Board(tokens[p])["rank"],
                      expected[p] + (expected[p] < expected[last] ? 1 : 0));
    }
    second->Kill();
    // With an error code, a failed removal of the directory does not throw.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
