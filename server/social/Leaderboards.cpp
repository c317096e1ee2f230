// Score storage and ranking. A rank is the position in the order score
// (high first), then time of the score (earlier first), then player id, so
// every player has exactly one rank and ties never share one.
#include "server/social/Leaderboards.h"

#include <algorithm>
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
    "SELECT s.player_id, s.score, s.custom_data, p.display_name, COALESCE(pr.avatar_id, 0), "
    "s.updated_at "
    "FROM page_scores s JOIN players p ON p.id = s.player_id "
    "LEFT JOIN page_profiles pr ON pr.player_id = s.player_id ";
const char* ROW_ORDER = " ORDER BY s.score DESC, s.updated_at, s.player_id";

// 1 + the rows ahead of (score, updatedAt, playerId). Two counts, so that
// each runs along the board's index instead of scanning it, in one statement.
int64_t RankOf(Connection& c, const std::string& gameId, const std::string& board, int64_t score,
               int64_t updatedAt, int64_t playerId) {
    Rows ahead = c.Query(
        "SELECT (SELECT COUNT(*) FROM page_scores WHERE game_id = $1 AND leaderboard_id = $2 AND "
        "score > $3), "
        "(SELECT COUNT(*) FROM page_scores WHERE game_id = $1 AND leaderboard_id = $2 AND score = "
        "$3 "
        "AND (updated_at < $4 OR (updated_at = $4 AND player_id < $5)))",
        {gameId, board, score, updatedAt, playerId});
    return 1 + ahead.Int(0, 0) + ahead.Int(0, 1);
}

std::string Dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// One LeaderboardRecord: `rank` within its list, `global` on the board.
json Record(const BoardEntry& e, int64_t rank, int64_t global, const std::string& origin) {
    return {{"display_name", e.displayName},
            {"rank", rank},
            {"globalRank", global},
            {"score", e.score},
            {"quorvel_id", Profiles::QuorvelId(e.playerId)},
            {"custom_data", e.customData},
            {"avatar_url", Profiles::AvatarUrl(origin, e.avatarId)}};
}

// The rows of the player and of `others` that are on the board, in board
// order, at most `top` of them, as a JSON array text.
std::string CircleText(const BoardSnapshot& board, int64_t playerId,
                       const std::vector<int64_t>& others, int top, const std::string& origin) {
    std::vector<size_t> at;
    auto add = [&](int64_t id) {
        if (auto it = board.indexOf.find(id); it != board.indexOf.end())
            at.push_back(it->second);
    };
    add(playerId);
    for (int64_t id : others)
        add(id);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    json out = json::array();
    for (size_t i = 0; i < at.size() && i < static_cast<size_t>(top); ++i)
        out.push_back(Record(board.entries[at[i]], static_cast<int64_t>(i + 1),
                             static_cast<int64_t>(at[i] + 1), origin));
    return Dump(out);
}

}  // namespace

const Leaderboard* Leaderboards::FindBoard(const Game& game, const std::string& leaderboardId) {
    for (const Leaderboard& board : game.leaderboards)
        if (board.id == leaderboardId)
            return &board;
    return nullptr;
}

json Leaderboards::Report(const Game& game, int64_t playerId, const std::string& leaderboardId,
                          double score, const std::string& customData,
                          const std::string& reportKey) {
    if (game.leaderboards.empty())
        throw PageError(404, CODE_NO_LEADERBOARDS, "NoLeaderboardsForTheGame");
    if (!FindBoard(game, leaderboardId))
        throw PageError(404, CODE_NO_SUCH_LEADERBOARD, "NoSuchLeaderboard");
    if (!std::isfinite(score) || std::fabs(score) > 9.0e15)
        throw PageError(400, CODE_UNKNOWN, "BadScore");
    const int64_t value = std::llround(score);
    const int64_t nowMs = m_nowMs();
    const int64_t now = nowMs / 1000;
    const int64_t interval = PageSettings::Of(game).reportIntervalMs;

    // Assigned on every run: only the committed run's value is left.
    bool changed = false;
    json result = m_reports.Run([&](Connection& c) -> json {
        changed = false;
        if (auto answer = ReportLog::Find(c, playerId, reportKey, now))
            return *answer;
        Rows before = c.Query(
            "SELECT score, last_report_ms, updated_at FROM page_scores WHERE game_id = $1 AND "
            "leaderboard_id = $2 AND player_id = $3",
            {game.gameId, leaderboardId, playerId});
        if (!before.Empty() && interval > 0 && nowMs - before.Int(0, 1) < interval)
            throw PageError(429, CODE_REPORTS_TOO_OFTEN, "LeaderboardReportsTooOften");
        const bool newBest = before.Empty() || value > before.Int(0, 0);
        if (newBest)
            c.Query(
                "INSERT INTO page_scores (game_id, leaderboard_id, player_id, score, custom_data, "
                "updated_at, "
                "last_report_ms) VALUES ($1, $2, $3, $4, $5, $6, $7) "
                "ON CONFLICT (game_id, leaderboard_id, player_id) DO UPDATE SET score = "
                "excluded.score, "
                "custom_data = excluded.custom_data, updated_at = excluded.updated_at, "
                "last_report_ms = excluded.last_report_ms",
                {game.gameId, leaderboardId, playerId, value, customData, nowMs, nowMs});
        else if (interval > 0)  // the time of the last report serves only the throttle
            c.Query(
                "UPDATE page_scores SET last_report_ms = $4 WHERE game_id = $1 AND leaderboard_id "
                "= $2 "
                "AND player_id = $3",
                {game.gameId, leaderboardId, playerId, nowMs});
        const int64_t best = newBest ? value : before.Int(0, 0);
        const int64_t bestAt = newBest ? nowMs : before.Int(0, 2);
        json answer = {{"score", best},
                       {"rank", RankOf(c, game.gameId, leaderboardId, best, bestAt, playerId)},
                       {"new_best", newBest}};
        ReportLog::Store(c, playerId, reportKey, answer, now);
        // In the report's own transaction: once it is answered, a read on
        // any service sees a new version and drops its old copy.
        if (newBest && m_db.SharedWithOthers())
            SharedVersions::Bump(c, BoardCache::BoardVersion(game.gameId, leaderboardId));
        changed = newBest;
        return answer;
    });
    // Only once the score is committed, so that a board loaded meanwhile
    // cannot be kept with the old one.
    if (changed)
        m_cache.ForgetBoard(game.gameId, leaderboardId);
    return result;
}

void Leaderboards::Load(const std::string& gameId, const std::string& leaderboardId,
                        BoardSnapshot& board) {
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query(
            std::string(ROW_SELECT) + "WHERE s.game_id = $1 AND s.leaderboard_id = $2" + ROW_ORDER,
            {gameId, leaderboardId});
    });
    board.entries.reserve(rows.Size());
    board.indexOf.reserve(rows.Size());
    for (size_t i = 0; i < rows.Size(); ++i) {
        board.entries.push_back({rows.Int(i, 0), rows.Int(i, 1), rows.Int(i, 5), rows.Text(i, 2),
                                 rows.Text(i, 3), static_cast<int>(rows.Int(i, 4))});
        board.indexOf.emplace(rows.Int(i, 0), i);
    }
}

Circles Leaderboards::LoadCircles(int64_t playerId) {
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query(
            "SELECT f.other_id, 0 FROM page_friends f WHERE f.player_id = $1 AND f.state = 0 "
            "UNION ALL SELECT o.player_id, 1 FROM page_guild_members g "
            "JOIN page_guild_members o ON o.guild_id = g.guild_id WHERE g.player_id = $1 AND "
            "g.state <= 2 "
            "AND o.state <= 2",
            {playerId});
    });
    Circles circles;
    for (size_t i = 0; i < rows.Size(); ++i)
        (rows.Int(i, 1) == 0 ? circles.friends : circles.mates).push_back(rows.Int(i, 0));
    return circles;
}

std::string Leaderboards::Read(const Game& game, int64_t playerId, const std::string& leaderboardId,
                               const std::string& origin) {
    if (game.leaderboards.empty())
        throw PageError(404, CODE_NO_LEADERBOARDS, "NoLeaderboardsForTheGame");
    const Leaderboard* board = FindBoard(game, leaderboardId);
    if (!board)
        throw PageError(404, CODE_NO_SUCH_LEADERBOARD, "NoSuchLeaderboard");
    const int top = PageSettings::Of(game).topRows;
    // Other services write the same tables: ask the versions first, so a
    // copy loaded after this never predates them.
    std::string boardStamp, circleStamp;
    if (m_db.SharedWithOthers())
        m_db.With([&](Connection& c) {
            const auto v = SharedVersions::Read(
                c, {BoardCache::BoardVersion(game.gameId, board->id), BoardCache::NAMES_VERSION,
                    BoardCache::CIRCLES_VERSION});
            boardStamp = std::to_string(v[0]) + "." + std::to_string(v[1]);
            circleStamp = std::to_string(v[2]);
        });
    auto snapshot = m_cache.Board(
        game.gameId, board->id, [&](BoardSnapshot& fill) { Load(game.gameId, board->id, fill); },
        boardStamp);
    auto circles =
        m_cache.CirclesOf(playerId, [&] { return LoadCircles(playerId); }, circleStamp);
    const std::string records = snapshot->TopText(origin, top, [&] {
        json out = json::array();
        for (size_t i = 0; i < snapshot->entries.size() && i < static_cast<size_t>(top); ++i)
            out.push_back(Record(snapshot->entries[i], static_cast<int64_t>(i + 1),
                                 static_cast<int64_t>(i + 1), origin));
        return Dump(out);
    });
    auto mine = snapshot->indexOf.find(playerId);
    const bool ranked = mine != snapshot->indexOf.end();
    // The player's own row belongs to both circles, so that it shows where
    // the player stands among them. Members in the order the page has always
    // received them (sorted by name).
    std::string out = "{";
    out += snapshot->CircleText(playerId, circles, origin, top, [&] {
        return "\"friends\":" + CircleText(*snapshot, playerId, circles->friends, top, origin) +
               ",\"guildMates\":" + CircleText(*snapshot, playerId, circles->mates, top, origin);
    });
    out += ",\"leaderboard_id\":" + Dump(board->id);
    out += ",\"leaderboard_name\":" + Dump(board->name);
    out += ",\"rank\":" + std::to_string(ranked ? static_cast<int64_t>(mine->second + 1) : 0);
    out += ",\"records\":" + records;
    out += ",\"score\":" + std::to_string(ranked ? snapshot->entries[mine->second].score : 0);
    out += "}";
    return out;
}

}  // namespace devserver::social
