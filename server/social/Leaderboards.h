// Best score per player and leaderboard, ranks, and the leaderboard record
// the page shows: the top rows, the player's friends and guild mates.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "server/GameRegistry.h"
#include "server/db/Database.h"
#include "server/social/BoardCache.h"
#include "server/social/CommitGroup.h"

namespace devserver::social {

class Leaderboards {
public:
    // `nowMs` is the clock of the report throttle (milliseconds).
    Leaderboards(Database& db, BoardCache& cache, std::function<int64_t()> nowMs)
        : m_db(db), m_cache(cache), m_nowMs(std::move(nowMs)), m_reports(db) {}

    // Counts a report: keeps the better of the stored and the new score.
    // Answers {"score": best, "rank": rank, "new_best": bool}. A repeat of
    // `reportKey` gets the first answer again and changes nothing. Throws
    // PageError: unknown board (7), reports too often (15).
    nlohmann::json Report(const Game& game, int64_t playerId, const std::string& leaderboardId,
                          double score, const std::string& customData,
                          const std::string& reportKey);

    // LeaderboardData for the player as JSON text. Throws PageError for an
    // unknown board.
    std::string Read(const Game& game, int64_t playerId, const std::string& leaderboardId,
                     const std::string& origin);

    static const Leaderboard* FindBoard(const Game& game, const std::string& leaderboardId);

private:
    void Load(const std::string& gameId, const std::string& leaderboardId, BoardSnapshot& board);
    Circles LoadCircles(int64_t playerId);

    Database& m_db;
    BoardCache& m_cache;
    std::function<int64_t()> m_nowMs;
    CommitGroup m_reports;  // reports of concurrent players share a commit
};

}  // namespace devserver::social
