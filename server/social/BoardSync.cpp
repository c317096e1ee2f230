// The change log of new bests and the versions read before a board is used.
#include "server/social/BoardSync.h"

#include <algorithm>

#include "server/db/SharedVersions.h"
#include "server/social/BoardNumbers.h"
#include "server/social/BoardVersions.h"

namespace devserver::social {
namespace {

// What a group's transaction logged, on the thread that runs it, until it
// commits or rolls back: the board's versions below..last were its own.
struct LoggedRange {
    const BoardSync* sync;
    std::pair<std::string, std::string> board;
    int64_t below = 0;
    int64_t last = 0;
};
thread_local std::vector<LoggedRange> t_logged;

}  // namespace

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
    return ChangesAfter(BoardNumbers::Lookup(1, 2), {gameId, boardId, applied});
}

Statement BoardSync::ChangesAfter(const std::string& board, std::vector<SqlValue> params) const {
    // `board` is the board's number in SQL; the applied version is the
    // last of `params`.
    const std::string after = "$" + std::to_string(params.size());
    std::string sql;
    for (const std::string& table : CHANGES.Live(m_clock()))
        sql += (sql.empty() ? "" : " UNION ALL ") +
               std::string("SELECT version, player_id, score, updated_at, custom_data FROM ") + table +
               " WHERE board_no = " + board + " AND version > " + after +
               " AND writer IS DISTINCT FROM txid_current_if_assigned()";
    return {sql + " ORDER BY version", std::move(params)};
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
                       int64_t boardNo, const std::vector<LoggedBest>& bests) {
    if (bests.empty())
        return true;
    const int64_t count = static_cast<int64_t>(bests.size());
    // The version row is held from here to the commit: the bump and the
    // log rows under it go in one round trip, (count - i) below the new
    // version for the i-th best.
    std::string rows;
    std::vector<SqlValue> params{BoardVersionName(gameId, boardId), count, boardNo};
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
                         " (board_no, version, player_id, score, updated_at, custom_data, writer) "
                         "SELECT $3::bigint, v.version - b.below + 1, b.player_id, "
                         "b.score, b.updated_at, b.custom_data, txid_current() FROM v, (VALUES " +
                         rows + ") AS b(below, player_id, score, updated_at, custom_data) "
                         "RETURNING version",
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
        c.QueryAll({std::move(record), ChangesAfter("$1", {boardNo, *applied})});
    if (!ApplyRows(answers[1], gameId, boardId, *applied, 0))
        return false;
    int64_t last = 0;
    for (size_t i = 0; i < answers[0].Size(); ++i)
        last = std::max(last, answers[0].Int(i, 0));
    t_logged.push_back({this, {gameId, boardId}, last - count, last});
    return true;
}

void BoardSync::ApplyCommitted(const std::string& gameId, const std::string& boardId,
                               const RankKey& best, const std::string& customData) {
    m_cache.ApplyScore(gameId, boardId, best, customData);
}

void BoardSync::Committed() {
    {
        std::lock_guard lock(m_mutex);
        for (const LoggedRange& range : t_logged) {
            if (range.sync != this)
                continue;
            // Everything up to `below` applied already (a rebuild may have
            // set it anywhere): the group's own versions then close the
            // gap, and the next read need not fetch them.
            auto it = m_applied.find(range.board);
            if (it != m_applied.end() && it->second >= range.below)
                it->second = std::max(it->second, range.last);
        }
    }
    RolledBack();
}

void BoardSync::RolledBack() {
    std::erase_if(t_logged, [this](const LoggedRange& range) { return range.sync == this; });
}

}  // namespace devserver::social
