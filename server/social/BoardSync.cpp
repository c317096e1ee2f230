// The change log of new bests and the versions read before a board is used.
#include "server/social/BoardSync.h"

#include "server/db/SharedVersions.h"
#include "server/social/BoardVersions.h"

namespace devserver::social {

int64_t BoardSync::VersionBeforeScan(const std::string& gameId, const std::string& boardId) {
    return m_db.With([&](Connection& c) {
        return SharedVersions::Read(c, {BoardVersionName(gameId, boardId)})[0];
    });
}

void BoardSync::Built(const std::string& gameId, const std::string& boardId, int64_t version) {
    std::lock_guard lock(m_mutex);
    m_applied[{gameId, boardId}] = version;
}

void BoardSync::Advance(const BoardId& board, int64_t version) {
    std::lock_guard lock(m_mutex);
    int64_t& applied = m_applied[board];
    applied = std::max(applied, version);
}

bool BoardSync::Apply(Connection& c, const std::string& gameId, const std::string& boardId,
                      int64_t expected) {
    const BoardId board{gameId, boardId};
    int64_t applied = 0;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_applied.find(board);
        if (it == m_applied.end())
            return true;  // not built yet: its scan will read everything
        applied = it->second;
    }
    std::string sql;
    for (const std::string& table : CHANGES.Live(m_clock()))
        sql += (sql.empty() ? "" : " UNION ALL ") +
               std::string("SELECT version, player_id, score, updated_at, custom_data FROM ") + table +
               " WHERE game_id = $1 AND leaderboard_id = $2 AND version > $3 AND writer IS DISTINCT "
               "FROM txid_current_if_assigned()";
    Rows rows = c.Query(sql + " ORDER BY version", {gameId, boardId, applied});
    // The log has every version of the board, in order, but those in the
    // tables emptied: a hole after what this service applied means a
    // rebuild, and so does a log emptied below a version the board is
    // known to have.
    if (rows.Empty())
        return expected <= applied;
    for (size_t i = 0; i < rows.Size(); ++i)
        if (rows.Int(i, 0) != (i ? rows.Int(i - 1, 0) : applied) + 1)
            return false;
    // Rows logged before the log carried custom data drop the row's texts.
    for (size_t i = 0; i < rows.Size(); ++i)
        m_cache.ApplyScore(gameId, boardId, RankKey{rows.Int(i, 2), rows.Int(i, 3), rows.Int(i, 1)},
                           rows.IsNull(i, 4) ? std::nullopt
                                             : std::optional<std::string>(rows.Text(i, 4)));
    Advance(board, rows.Int(rows.Size() - 1, 0));
    return true;
}

bool BoardSync::CatchUp(Connection& c, const std::string& gameId, const std::string& boardId) {
    // The board's version comes with the other two: while it stays at what
    // this service applied, no change of the board has committed since, and
    // the read costs the database this one statement.
    const auto versions = SharedVersions::Read(
        c, {NAMES_VERSION, CIRCLES_VERSION, BoardVersionName(gameId, boardId)});
    return !Behind(gameId, boardId, versions) || Apply(c, gameId, boardId, versions[2]);
}

bool BoardSync::Behind(const std::string& gameId, const std::string& boardId,
                       const std::vector<int64_t>& versions) {
    bool names = false, circles = false, board = true;
    {
        std::lock_guard lock(m_mutex);
        if (versions[0] > m_names) {
            m_names = versions[0];
            names = true;
        }
        if (versions[1] > m_circles) {
            m_circles = versions[1];
            circles = true;
        }
        // Not built yet: its scan reads everything, and Apply says so.
        auto it = m_applied.find({gameId, boardId});
        board = it == m_applied.end() || versions[2] > it->second;
    }
    if (names)
        m_cache.ForgetBoards();
    if (circles)
        m_cache.ForgetCircles();
    return board;
}

bool BoardSync::Record(Connection& c, const std::string& gameId, const std::string& boardId,
                       const std::vector<LoggedBest>& bests) {
    if (bests.empty())
        return true;
    const int64_t count = static_cast<int64_t>(bests.size());
    const int64_t last = SharedVersions::Bump(c, BoardVersionName(gameId, boardId), count);
    // Holding the version row now: every lower version is committed.
    const bool caughtUp = Apply(c, gameId, boardId);
    std::string sql = "INSERT INTO " + CHANGES.Current(m_clock()) +
                      " (game_id, leaderboard_id, version, player_id, score, updated_at, custom_data, "
                      "writer) VALUES ";
    std::vector<SqlValue> params{gameId, boardId};
    for (int64_t i = 0; i < count; ++i) {
        const LoggedBest& best = bests[static_cast<size_t>(i)];
        const size_t n = params.size();
        sql += std::string(i ? ", " : "") + "($1, $2, $" + std::to_string(n + 1) + ", $" +
               std::to_string(n + 2) + ", $" + std::to_string(n + 3) + ", $" +
               std::to_string(n + 4) + ", $" + std::to_string(n + 5) + ", txid_current())";
        params.emplace_back(last - count + 1 + i);
        params.emplace_back(best.key.playerId);
        params.emplace_back(best.key.score);
        params.emplace_back(best.key.updatedAt);
        params.emplace_back(best.customData);
    }
    c.Query(sql, params);
    return caughtUp;
}

}  // namespace devserver::social
