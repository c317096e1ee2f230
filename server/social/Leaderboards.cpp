// Score storage and ranking. A rank is the position in the order score
// (high first), then time of the score (earlier first), then player id, so
// every player has exactly one rank and ties never share one.
#include "server/social/Leaderboards.h"

#include <cmath>

#include "server/social/PageError.h"
#include "server/social/PageSettings.h"
#include "server/social/Profiles.h"
#include "server/social/ReportLog.h"

namespace devserver::social {
namespace {

using nlohmann::json;

// Columns of a row; the global rank is worked out apart (RankOf).
const char* ROW_SELECT =
    "SELECT s.player_id, s.score, s.custom_data, p.display_name, COALESCE(pr.avatar_id, 0), s.updated_at "
    "FROM page_scores s JOIN players p ON p.id = s.player_id "
    "LEFT JOIN page_profiles pr ON pr.player_id = s.player_id ";
const char* ROW_ORDER = " ORDER BY s.score DESC, s.updated_at, s.player_id";

// 1 + the rows ahead of (score, updatedAt, playerId). Two counts, so that
// each runs along the board's index instead of scanning it.
int64_t RankOf(Connection& c, const std::string& gameId, const std::string& board, int64_t score, int64_t updatedAt,
               int64_t playerId) {
    Rows higher = c.Query("SELECT COUNT(*) FROM page_scores WHERE game_id = $1 AND leaderboard_id = $2 AND score > $3",
                          {gameId, board, score});
    Rows tied = c.Query(
        "SELECT COUNT(*) FROM page_scores WHERE game_id = $1 AND leaderboard_id = $2 AND score = $3 "
        "AND (updated_at < $4 OR (updated_at = $4 AND player_id < $5))",
        {gameId, board, score, updatedAt, playerId});
    return 1 + higher.Int(0, 0) + tied.Int(0, 0);
}

// Rows as LeaderboardRecords. The top list is in board order, so its rank
// is its position; other circles look their global rank up.
json Records(Connection& c, const Rows& rows, const std::string& gameId, const std::string& board,
             const std::string& origin, bool topList) {
    json out = json::array();
    for (size_t i = 0; i < rows.Size(); ++i) {
        const int64_t global = topList ? static_cast<int64_t>(i + 1)
                                       : RankOf(c, gameId, board, rows.Int(i, 1), rows.Int(i, 5), rows.Int(i, 0));
        out.push_back({{"display_name", rows.Text(i, 3)},
                       {"rank", static_cast<int64_t>(i + 1)},
                       {"globalRank", global},
                       {"score", rows.Int(i, 1)},
                       {"quorvel_id", Profiles::QuorvelId(rows.Int(i, 0))},
                       {"custom_data", rows.Text(i, 2)},
                       {"avatar_url", Profiles::AvatarUrl(origin, static_cast<int>(rows.Int(i, 4)))}});
    }
    return out;
}

}  // namespace

const Leaderboard* Leaderboards::FindBoard(const Game& game, const std::string& leaderboardId) {
    for (const Leaderboard& board : game.leaderboards)
        if (board.id == leaderboardId) return &board;
    return nullptr;
}

json Leaderboards::Report(const Game& game, int64_t playerId, const std::string& leaderboardId, double score,
                          const std::string& customData, const std::string& reportKey) {
    if (game.leaderboards.empty()) throw PageError(404, CODE_NO_LEADERBOARDS, "NoLeaderboardsForTheGame");
    if (!FindBoard(game, leaderboardId)) throw PageError(404, CODE_NO_SUCH_LEADERBOARD, "NoSuchLeaderboard");
    if (!std::isfinite(score) || std::fabs(score) > 9.0e15) throw PageError(400, CODE_UNKNOWN, "BadScore");
    const int64_t value = std::llround(score);
    const int64_t nowMs = m_nowMs();
    const int64_t now = nowMs / 1000;
    const int64_t interval = PageSettings::Of(game).reportIntervalMs;

    return m_db.Transaction([&](Connection& c) -> json {
        if (auto answer = ReportLog::Find(c, playerId, reportKey, now)) return *answer;
        Rows before = c.Query(
            "SELECT score, last_report_ms FROM page_scores WHERE game_id = $1 AND leaderboard_id = $2 AND player_id = $3",
            {game.gameId, leaderboardId, playerId});
        if (!before.Empty() && interval > 0 && nowMs - before.Int(0, 1) < interval)
            throw PageError(429, CODE_REPORTS_TOO_OFTEN, "LeaderboardReportsTooOften");
        const bool newBest = before.Empty() || value > before.Int(0, 0);
        if (newBest)
            c.Query("INSERT INTO page_scores (game_id, leaderboard_id, player_id, score, custom_data, updated_at, "
                    "last_report_ms) VALUES ($1, $2, $3, $4, $5, $6, $7) "
                    "ON CONFLICT (game_id, leaderboard_id, player_id) DO UPDATE SET score = excluded.score, "
                    "custom_data = excluded.custom_data, updated_at = excluded.updated_at, "
                    "last_report_ms = excluded.last_report_ms",
                    {game.gameId, leaderboardId, playerId, value, customData, nowMs, nowMs});
        else
            c.Query("UPDATE page_scores SET last_report_ms = $4 WHERE game_id = $1 AND leaderboard_id = $2 "
                    "AND player_id = $3",
                    {game.gameId, leaderboardId, playerId, nowMs});
        Rows mine = c.Query(
            "SELECT score, updated_at FROM page_scores WHERE game_id = $1 AND leaderboard_id = $2 AND player_id = $3",
            {game.gameId, leaderboardId, playerId});
        const int64_t best = mine.Int(0, 0);
        json answer = {{"score", best},
                       {"rank", RankOf(c, game.gameId, leaderboardId, best, mine.Int(0, 1), playerId)},
                       {"new_best", newBest}};
        ReportLog::Store(c, playerId, reportKey, answer, now);
        return answer;
    });
}

json Leaderboards::Read(const Game& game, int64_t playerId, const std::string& leaderboardId,
                        const std::string& origin) {
    if (game.leaderboards.empty()) throw PageError(404, CODE_NO_LEADERBOARDS, "NoLeaderboardsForTheGame");
    const Leaderboard* board = FindBoard(game, leaderboardId);
    if (!board) throw PageError(404, CODE_NO_SUCH_LEADERBOARD, "NoSuchLeaderboard");
    const int64_t top = PageSettings::Of(game).topRows;
    return m_db.With([&](Connection& c) -> json {
        const std::string select = ROW_SELECT;
        Rows records = c.Query(select + "WHERE s.game_id = $1 AND s.leaderboard_id = $2" + ROW_ORDER + " LIMIT $3",
                               {game.gameId, leaderboardId, top});
        Rows mine = c.Query(select + "WHERE s.game_id = $1 AND s.leaderboard_id = $2 AND s.player_id = $3",
                            {game.gameId, leaderboardId, playerId});
        // The player's own row belongs to both circles, so that it shows where
        // the player stands among them.
        Rows friends = c.Query(
            select + "WHERE s.game_id = $1 AND s.leaderboard_id = $2 AND (s.player_id = $3 OR s.player_id IN "
                     "(SELECT f.other_id FROM page_friends f WHERE f.player_id = $3 AND f.state = 0))" +
                ROW_ORDER + " LIMIT $4",
            {game.gameId, leaderboardId, playerId, top});
        Rows mates = c.Query(
            select + "WHERE s.game_id = $1 AND s.leaderboard_id = $2 AND (s.player_id = $3 OR s.player_id IN "
                     "(SELECT o.player_id FROM page_guild_members g JOIN page_guild_members o ON o.guild_id = g.guild_id "
                     "WHERE g.player_id = $3 AND g.state <= 2 AND o.state <= 2))" +
                ROW_ORDER + " LIMIT $4",
            {game.gameId, leaderboardId, playerId, top});
        const std::string& id = board->id;
        return {{"leaderboard_name", board->name},
                {"leaderboard_id", id},
                {"rank", mine.Empty() ? 0 : RankOf(c, game.gameId, id, mine.Int(0, 1), mine.Int(0, 5), playerId)},
                {"score", mine.Empty() ? 0 : mine.Int(0, 1)},
                {"records", Records(c, records, game.gameId, id, origin, true)},
                {"friends", Records(c, friends, game.gameId, id, origin, false)},
                {"guildMates", Records(c, mates, game.gameId, id, origin, false)}};
    });
}

}  // namespace devserver::social
