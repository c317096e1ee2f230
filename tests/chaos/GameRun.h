// The real game as the chaos tests run it: headless, online, played by the
// random bot on one data folder, and what its lines say about the games it
// finished; the player's score on the service's board, read as any player.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/chaos/ChaosFixture.h"

namespace chaos {

constexpr const char* PLAY_GAME = "314ee562-5aa2-44ae-941c-04bd2c2e3c15";
constexpr const char* PLAY_KEY = "Swpq0zPrxcwgUIp3v7gw";
constexpr const char* PLAY_NICK = "ChaosPlayer";
constexpr const char* PLAY_BOARD = "a156e1ac-3f20-44a6-830e-6a3d08f5df8f";

// What one run's lines say about its games.
struct RunGames {
    std::vector<int> finished;  // totals of games whose high score was kept
    std::set<int> shown;        // every total shown on a result board
};

inline RunGames ReadGames(const std::vector<std::string>& lines) {
    RunGames out;
    // A plain flag and value: GCC's optimiser takes an optional<int> here
    // for maybe-uninitialised.
    bool haveBoard = false;
    int board = 0;
    bool ended = false;
    for (const std::string& line : lines) {
        auto j = ParseLine(line);
        if (j.empty())
            continue;
        // A line after the game's end means its end (and the high score's
        // flush that goes with it) ran through.
        if (haveBoard && ended) {
            out.finished.push_back(board);
            haveBoard = false;
            ended = false;
        }
        const std::string event = j.value("event", "");
        if (event == "board") {
            board = j.value("total", 0);
            haveBoard = true;
            out.shown.insert(board);
            ended = false;
        } else if (event == "state" && j.value("state", -1) == 3 && haveBoard) {
            ended = true;
        }
    }
    return out;
}

/// Starts the game on `dataDir` with `env` for `seconds` of play.
inline std::unique_ptr<testsupport::ChildProcess> StartGame(std::map<std::string, std::string> env,
                                                            const std::string& dataDir, int seconds = 600,
                                                            const std::string& nickname = PLAY_NICK) {
    // The game's lines are written through by the line-buffered stdio of
    // stdbuf; its preload must not trip the sanitizer's link check.
    const char* asan = ::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0";
    return std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"/usr/bin/stdbuf", "-oL", QV_DEFUSAL_BINARY, "--headless", "--online", "--bot",
                                 "random", "--seconds", std::to_string(seconds), "--nickname", nickname,
                                 "--data-dir", dataDir},
        env);
}

/// The player's score on the service's board; none while it has none.
inline std::optional<int> BoardScore(PlayerReader& reader, const std::string& nickname = PLAY_NICK) {
    auto board = reader.Get(std::string("/page/leaderboards/") + PLAY_BOARD);
    if (!board)
        return std::nullopt;
    for (auto& r : board->value("records", nlohmann::json::array()))
        if (r.value("display_name", "") == nickname)
            return r.value("score", -1);
    return std::nullopt;
}

}  // namespace chaos
