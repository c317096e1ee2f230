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

Statement BoardSync::ChangesAfter(const std::string& gameId, const std::string& boardId,
                                  int64_t applied) const {
    std::string sql;
    for (const std::string& table : CHANGES.Live(m_clock()))
        sql += (sql.empty() ? "" : " UNION ALL ") +
               std::string("SELECT version, player_id, score, updated_at, custom_data FROM ") + table +
               " WHERE game_id = $1 AND leaderboard_id = $2 AND version > $3 AND writer IS DISTINCT "
               "FROM txid_current_if_assigned()";
    return {sql + " ORDER BY version", {gameId, boardId, applied}};
}

std::optional<int64_t> BoardSync::AppliedOf(const BoardId& board) {
    std::lock_guard lock(m_mutex);
    auto it = m_applied.find(board);
    if (it == m_applied.end())
        return std::nullopt;
    return it->second;
}

bool BoardSync::Apply(Connection& c, const std::string& gameId, const std::string& boardId,
                      int64_t expected) {
    const std::optional<int64_t> applied = AppliedOf({gameId, boardId});
    if (!applied)
        return true;  // not built yet: its scan will read everything
    const Statement changes = ChangesAfter(gameId, boardId, *applied);
    return ApplyRows(c.Query(changes.sql, changes.params), gameId, boardId, *applied, expected);
}

bool BoardSync::ApplyRows(const Rows& rows, const std::string& gameId, const std::string& boardId,
                          int64_t applied, int64_t expected) {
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
    Advance({gameId, boardId}, rows.Int(rows.Size() - 1, 0));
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
    // The version row is held from here to the commit: the bump and the
    // log rows under it go in one round trip, (count - i) below the new
    // version for the i-th best.
    std::string rows;
    std::vector<SqlValue> params{BoardVersionName(gameId, boardId), count, gameId, boardId};
    for (int64_t i = 0; i < count; ++i) {
        const LoggedBest& best = bests[static_cast<size_t>(i)];
        const size_t n = params.size();
        rows += std::string(i ? ", " : "") + "(" + std::to_string(count - i) + ", $" +
                std::to_string(n + 1) + "::bigint, $" + std::to_string(n + 2) + "::bigint, $" +
                std::to_string(n + 3) + "::bigint, $" + std::to_string(n + 4) + "::text)";
        params.emplace_back(best.key.playerId);
        params.emplace_back(best.key.score);
        params.emplace_back(best.key.updatedAt);
        params.emplace_back(best.customData);
    }
    Statement record{"WITH v AS (" + SharedVersions::BumpSql("$1", "$2") + ") INSERT INTO " +
                         CHANGES.Current(m_clock()) +
                         " (game_id, leaderboard_id, version, player_id, score, updated_at, "
                         "custom_data, writer) SELECT $3, $4, v.version - b.below + 1, b.player_id, "
                         "b.score, b.updated_at, b.custom_data, txid_current() FROM v, (VALUES " +
                         rows + ") AS b(below, player_id, score, updated_at, custom_data)",
                     params};
    const std::optional<int64_t> applied = AppliedOf({gameId, boardId});
    if (!applied) {  // not built yet: its scan will read everything
        c.Query(record.sql, record.params);
        return true;
    }
    // The others' changes are read right behind, in the same round trip:
    // a statement begun once the version row is held sees every lower
    // version committed (and leaves this transaction's own rows out).
    const std::vector<Rows> answers =
        c.QueryAll({std::move(record), ChangesAfter(gameId, boardId, *applied)});
    return ApplyRows(answers[1], gameId, boardId, *applied, 0);
}

}  // namespace devserver::social
