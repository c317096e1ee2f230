// Score storage and ranking. A rank is the position in the order score
// (high first), then time of the score (earlier first), then player id, so
// every player has exactly one rank and ties never share one.
#include "server/social/Leaderboards.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "server/social/BoardScan.h"
#include "server/social/BoardVersions.h"
#include "server/social/PageError.h"
#include "server/social/PageSettings.h"
#include "server/social/Profiles.h"

namespace devserver::social {
namespace {

using nlohmann::json;

// Stores the best score of each player per board and answers reads from memory. SQL holds the
// truth; a RankIndex per board, filled by ScanBoard, gives the ranks, and the cache also keeps row
// details, circles and the finished text of the top list. Report writes through the shared group
// commit and touches the cache only after the commit. Read combines the cached top list with the
// player's friends, guild mates and own rank.
std::string Dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// One LeaderboardRecord: `rank` within its list, `global` on the board;
// written as text straight away (members in name order, as a JSON object
// of them would print), since a hot board's top is written again and again.
void AppendRecord(std::string& out, const RankKey& key, const RowDetails& details, int64_t rank,
                  int64_t global, const std::string& origin) {
    out += "{\"avatar_url\":";
    out += Dump(Profiles::AvatarUrl(origin, details.avatarId));
    out += ",\"custom_data\":";
    out += Dump(details.customData);
    out += ",\"display_name\":";
    out += Dump(details.displayName);
    out += ",\"globalRank\":";
    out += std::to_string(global);
    out += ",\"quorvel_id\":";
    out += Dump(Profiles::QuorvelId(key.playerId));
    out += ",\"rank\":";
    out += std::to_string(rank);
    out += ",\"score\":";
    out += std::to_string(key.score);
    out += '}';
}

}  // namespace

// The pointer leads into game.leaderboards, so it is valid only as long as that game's list is
// left unchanged.
const Leaderboard* Leaderboards::FindBoard(const Game& game, const std::string& leaderboardId) {
    for (const Leaderboard& board : game.leaderboards)
        if (board.id == leaderboardId)
            return &board;
    return nullptr;
}

std::vector<RankKey> Leaderboards::ScanBoard(const std::string& gameId,
                                             const std::string& leaderboardId) {
    return ScanBoardRows(m_db, gameId, leaderboardId, m_scanChunk);
}

void Leaderboards::Build(RankIndex& index, const std::string& gameId,
                         const std::string& leaderboardId) {
    // The version first: the scan then holds at least every change up to it.
    const bool shared = m_db.SharedWithOthers();
    const int64_t version = shared ? m_sync.VersionBeforeScan(gameId, leaderboardId) : 0;
    index.Rebuild([&] { return ScanBoard(gameId, leaderboardId); });
    if (shared)
        m_sync.Built(gameId, leaderboardId, version);
}

std::shared_ptr<RankIndex> Leaderboards::IndexOf(const std::string& gameId,
                                                 const std::string& leaderboardId) {
    return m_cache.Index(gameId, leaderboardId,
                         [&](RankIndex& index) { Build(index, gameId, leaderboardId); });
}

JoinedRuns& Leaderboards::CatchUpRuns(const std::string& gameId, const std::string& leaderboardId) {
    std::lock_guard lock(m_runsMutex);
    auto& runs = m_catchUps[{gameId, leaderboardId}];
    if (!runs)
        runs = std::make_unique<JoinedRuns>();
    return *runs;
}

void Leaderboards::CatchUp(const std::string& gameId, const std::string& leaderboardId,
                           const std::vector<int64_t>& versions) {
    if (!m_db.SharedWithOthers())
        return;
    // The requests that arrive while one catches up wait for the next run
    // and share it: one statement for all of them.
    JoinedRuns& runs = CatchUpRuns(gameId, leaderboardId);
    bool caughtUp = true;
    if (versions.size() == 3) {
        // Read with the session: while the board stays at what this service
        // applied, the read costs the database nothing more.
        if (!m_sync.Behind(gameId, leaderboardId, versions))
            return;
        caughtUp = runs.Run([&] {
            return m_db.With([&](Connection& c) {
                return m_sync.ApplyUpTo(c, gameId, leaderboardId, versions[2]);
            });
        });
        // A run begun by a request that came earlier reaches this one's
        // version too, unless the log lost changes.
        caughtUp = caughtUp && !m_sync.Behind(gameId, leaderboardId, versions);
    } else {
        caughtUp = runs.Run([&] {
            return m_db.With([&](Connection& c) { return m_sync.CatchUp(c, gameId, leaderboardId); });
        });
    }
    if (!caughtUp)
        RebuildBehind(gameId, leaderboardId);
}

std::vector<VersionAlong> Leaderboards::VersionsForRead(const std::string& leaderboardId) {
    return {{NAMES_VERSION, false, ""},
            {CIRCLES_VERSION, false, ""},
            {BOARD_VERSION_PREFIX, true, ":" + leaderboardId}};
}

void Leaderboards::RebuildBehind(const std::string& gameId, const std::string& leaderboardId) {
    // Too far behind for the change log: the board is read again beside
    // the requests, which meanwhile get the ranks this service has.
    if (std::shared_ptr<RankIndex> index = m_cache.FindIndex(gameId, leaderboardId))
        m_rebuilds.Start({gameId, leaderboardId},
                         [this, index, gameId, leaderboardId] { Build(*index, gameId, leaderboardId); });
}

// Run for its effect on the cache; the returned indexes are dropped.
void Leaderboards::LoadAll(const GameRegistry& games) {
    for (const auto& [id, game] : games.Games())
        for (const Leaderboard& board : game.leaderboards)
            IndexOf(id, board.id);
}

void Leaderboards::RebuildBoard(const std::string& gameId, const std::string& leaderboardId) {
    std::shared_ptr<RankIndex> index = m_cache.FindIndex(gameId, leaderboardId);
    if (!index) {
        IndexOf(gameId, leaderboardId);  // built fresh
        return;
    }
    Build(*index, gameId, leaderboardId);
    m_cache.ForgetBoards();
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
    const int64_t interval = PageSettings::Of(game).reportIntervalMs;
    std::shared_ptr<RankIndex> index = IndexOf(game.gameId, leaderboardId);
    // The rank answered counts what the other services have committed: the
    // report's group catches the board up in its own transaction, without
    // waiting for the reads' catch-up runs.
    ScoreReport report;
    report.gameId = game.gameId;
    report.boardId = leaderboardId;
    report.boardNo = m_numbers.Of(game.gameId, leaderboardId);
    report.playerId = playerId;
    report.value = value;
    report.customData = customData;
    report.reportKey = reportKey;
    report.nowMs = nowMs;
    report.nowSeconds = m_keyClock ? m_keyClock() : nowMs / 1000;
    report.intervalMs = interval;
    report.index = index.get();
    m_writer.Run(report);
    if (report.behind)
        RebuildBehind(game.gameId, leaderboardId);
    if (report.refusal)
        throw *report.refusal;
    // Only once the score is committed, so that no reader sees a rank that
    // a failed commit would take back. With other services on the database
    // the writer has put it on the board already, before any answer of its
    // group (BoardSync::ApplyCommitted).
    if (report.changed && !m_db.SharedWithOthers())
        m_cache.ApplyScore(game.gameId, leaderboardId, report.best, customData);
    return report.answer;
}

std::vector<RowDetails> Leaderboards::LoadDetails(const std::string& gameId,
                                                  const std::string& leaderboardId,
                                                  const std::vector<int64_t>& players) {
    std::vector<RowDetails> out(players.size());
    if (players.empty())
        return out;
    std::vector<SqlValue> params{gameId, leaderboardId};
    std::string list;
    for (int64_t id : players) {
        list += (list.empty() ? "$" : ", $") + std::to_string(params.size() + 1);
        params.emplace_back(id);
    }
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query(
            "SELECT p.id, p.display_name, COALESCE(pr.avatar_id, 0), COALESCE(s.custom_data, '') "
            "FROM players p LEFT JOIN page_profiles pr ON pr.player_id = p.id "
            "LEFT JOIN page_scores s ON s.player_id = p.id AND s.board_no = " +
                BoardNumbers::Lookup(1, 2) + " WHERE p.id IN (" + list + ")",
            params);
    });
    std::unordered_map<int64_t, RowDetails> found;
    for (size_t i = 0; i < rows.Size(); ++i)
        found[rows.Int(i, 0)] = {rows.Text(i, 1), rows.Text(i, 3), static_cast<int>(rows.Int(i, 2))};
    for (size_t i = 0; i < players.size(); ++i)
        if (auto it = found.find(players[i]); it != found.end())
            out[i] = it->second;
    return out;
}

// Fetches both circles in one statement; the second column tells them apart, 0 for friends and 1
// for guild mates. Pending friend requests and join requests are left out by the state conditions.
Circles Leaderboards::LoadCircles(int64_t playerId) {
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query(
            "SELECT f.other_id, 0 FROM page_friends f WHERE f.player_id = $1 AND f.state = 0 "
            "UNION ALL SELECT o.player_id, 1 FROM page_guild_members g "
            "JOIN page_guild_members o ON o.guild_id = g.guild_id WHERE g.player_id = $1 AND "
            "g.state <= 2 AND o.state <= 2",
            {playerId});
    });
    Circles circles;
    for (size_t i = 0; i < rows.Size(); ++i)
        (rows.Int(i, 1) == 0 ? circles.friends : circles.mates).push_back(rows.Int(i, 0));
    return circles;
}

std::string Leaderboards::RecordsText(const std::string& gameId, const std::string& leaderboardId,
                                      const std::vector<std::pair<int64_t, RankKey>>& rows,
                                      const std::string& origin) {
    std::vector<int64_t> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows)
        ids.push_back(row.second.playerId);
    const std::vector<RowDetails> details = m_cache.Details(
        gameId, leaderboardId, ids,
        [&](const std::vector<int64_t>& players) {
            return LoadDetails(gameId, leaderboardId, players);
        });
    std::string out = "[";
    out.reserve(rows.size() * 160);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i)
            out += ',';
        AppendRecord(out, rows[i].second, details[i], static_cast<int64_t>(i + 1), rows[i].first,
                     origin);
    }
    out += ']';
    return out;
}

std::string Leaderboards::Read(const Game& game, int64_t playerId, const std::string& leaderboardId,
                               const std::string& origin, const std::vector<int64_t>& versions) {
    if (game.leaderboards.empty())
        throw PageError(404, CODE_NO_LEADERBOARDS, "NoLeaderboardsForTheGame");
    const Leaderboard* board = FindBoard(game, leaderboardId);
    if (!board)
        throw PageError(404, CODE_NO_SUCH_LEADERBOARD, "NoSuchLeaderboard");
    const int top = std::max(0, PageSettings::Of(game).topRows);
    std::shared_ptr<RankIndex> index = IndexOf(game.gameId, board->id);
    // Other services write the same tables: what they committed before this
    // read began is in it.
    if (m_db.SharedWithOthers())
        CatchUp(game.gameId, board->id, versions);
    const std::string records = m_cache.TopText(game.gameId, board->id, origin, top, [&] {
        std::vector<std::pair<int64_t, RankKey>> rows;
        int64_t rank = 0;
        for (const RankKey& key : index->Top(static_cast<size_t>(top)))
            rows.emplace_back(++rank, key);
        return RecordsText(game.gameId, board->id, rows, origin);
    });
    auto circles = m_cache.CirclesOf(playerId, [&] { return LoadCircles(playerId); });
    // The player's own row belongs to both circles, so that it shows where
    // the player stands among them; members in board order.
    auto circleText = [&](const std::vector<int64_t>& others) {
        std::vector<int64_t> members{playerId};
        members.insert(members.end(), others.begin(), others.end());
        auto rows = index->RanksOf(members);
        if (rows.size() > static_cast<size_t>(top))
            rows.resize(static_cast<size_t>(top));
        return RecordsText(game.gameId, board->id, rows, origin);
    };
    const auto mine = index->RanksOf({playerId});
    const int64_t rank = mine.empty() ? 0 : mine[0].first;
    std::string out = "{";
    const std::string friends = circleText(circles->friends);
    // Often both circles are the player alone (or the same people).
    const std::string mates = circles->mates == circles->friends ? friends : circleText(circles->mates);
    out += "\"friends\":" + friends;
    out += ",\"guildMates\":" + mates;
    out += ",\"leaderboard_id\":" + Dump(board->id);
    out += ",\"leaderboard_name\":" + Dump(board->name);
    out += ",\"rank\":" + std::to_string(rank);
    out += ",\"records\":" + records;
    out += ",\"score\":" + std::to_string(mine.empty() ? 0 : mine[0].second.score);
    out += "}";
    return out;
}

}  // namespace devserver::social
