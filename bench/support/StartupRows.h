// The start-up of one service on a board of many stored rows: every board's
// index is built before the service listens, so the time from its start to
// its "listening" line is that build (and the migrations, nothing to do).
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "bench/support/BenchCluster.h"
#include "server/db/Database.h"

namespace benchsupport {

// Seconds until a service on `url` (emptied and filled with `rows` scores
// of the bench game's board) listens; -1 when it did not.
inline double StartupSeconds(const std::string& binary, const std::string& url, int64_t rows,
                             const std::filesystem::path& dir, const std::vector<int>& cores) {
    using namespace std::chrono_literals;
    const auto games = nlohmann::json::parse(R"({"games": [{"game_id": "bench-game",
        "public_key": "bench-game-key", "leaderboards": [{"id": "highscores", "name": "H"}]}]})");
    std::ofstream(dir / "games.json") << games.dump();
    auto start = [&] {
        return StartOn(cores, [&] {
            return std::make_unique<clustertest::ChildProcess>(
                std::vector<std::string>{binary, "--port", "0", "--data", (dir / "data").string(),
                                         "--games", (dir / "games.json").string(), "--database",
                                         url, "--access-log", "off"},
                (dir / "service.err").string());
        });
    };
    const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+))");
    {
        auto first = start();  // the migrations, on an empty database
        if (!first->WaitForLine(listening, 60s))
            return -1;
        first->Stop(SIGTERM, 10s);
    }
    // Players are not needed for the ranks: their key is not checked here.
    devserver::Database::Open(url, 1)->With([&](devserver::Connection& c) {
        c.ExecScript(
            "SET session_replication_role = replica; TRUNCATE page_scores; "
            "INSERT INTO page_boards (game_id, leaderboard_id) VALUES ('bench-game', 'highscores') "
            "ON CONFLICT DO NOTHING; "
            "INSERT INTO page_scores (board_no, player_id, score, custom_data, updated_at, "
            "last_report_ms) SELECT b.id, g, (g * 7919) % 1000003, '', 1000 + g, 0 FROM "
            "page_boards b, generate_series(1::bigint, " +
            std::to_string(rows) +
            ") g WHERE b.game_id = 'bench-game' AND b.leaderboard_id = 'highscores'; ANALYZE "
            "page_scores");
    });
    const auto began = std::chrono::steady_clock::now();
    auto service = start();
    if (!service->WaitForLine(listening, 120s))
        return -1;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    service->Stop(SIGTERM, 20s);
    return seconds;
}

}  // namespace benchsupport
