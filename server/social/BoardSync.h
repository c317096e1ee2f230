// Keeps this service's leaderboard copies in step with the reports of the
// other services on the same PostgreSQL database. Each new best is logged
// (page_score_changes) under its board's shared version, which the report
// counts up in its own transaction: the version row's lock makes the
// versions of one board commit in order, so a reader that sees version V
// sees every change up to V. Before a read (and before a report works out
// its rank) one statement reads the board's version with those of the
// names and the circles; only when the board's moved past what this service
// applied are the changes after it offered to the board's rank index, whose
// changes are idempotent, in one indexed query. Names and circles are
// dropped when their versions moved.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/db/Database.h"
#include "server/db/TableRing.h"
#include "server/social/BoardCache.h"

namespace devserver::social {

// A new best as the change log holds it: the row's place on the board and
// its custom data, so that other services keep the row's texts.
struct LoggedBest {
    RankKey key;
    std::string customData;
};

class BoardSync {
public:
    // The log: a ring of tables by five minutes (page_score_changes_0..3),
    // each emptied whole before its turn comes round (by the pruner). A
    // service that has not read a board for longer than the ten minutes
    // the log surely keeps rebuilds that board's index from the stored
    // rows instead.
    static constexpr TableRing CHANGES{"page_score_changes", 4, 300};

    // `clock`: seconds since 1970, which of the log's tables are live.
    BoardSync(Database& db, BoardCache& cache, std::function<int64_t()> clock)
        : m_db(db), m_cache(cache), m_clock(std::move(clock)) {}

    // The board's version now: call before the scan that builds its index,
    // then Built with it.
    int64_t VersionBeforeScan(const std::string& gameId, const std::string& boardId);
    void Built(const std::string& gameId, const std::string& boardId, int64_t version);

    // Brings the board's index, and the names and circles, up to what is
    // committed. False when the log no longer reaches back far enough: the
    // caller rebuilds the index.
    bool CatchUp(Connection& c, const std::string& gameId, const std::string& boardId);
    // The first half of that for versions read already (names, circles,
    // the board's): drops names and circles that moved, and says whether
    // the board has changes past what this service applied.
    bool Behind(const std::string& gameId, const std::string& boardId,
                const std::vector<int64_t>& versions);
    // The second half: applies what other services logged since, up to
    // `expected` at least; false as CatchUp.
    bool ApplyUpTo(Connection& c, const std::string& gameId, const std::string& boardId,
                   int64_t expected) {
        return Apply(c, gameId, boardId, expected);
    }

    // Inside a group of reports' transaction, after every score row it
    // writes is locked, for the group's new bests on one board (in order):
    // counts the board's version up once by their number (waiting for the
    // reports of other services on this board to commit) and logs these in
    // the same statement, then applies the others' changes committed
    // meanwhile. Taking the
    // version row last is the lock order that keeps services from
    // deadlocking. The caller applies them to the index once committed.
    // False when the log no longer reaches back to what this service
    // applied: the caller rebuilds the index.
    // `boardNo` is the board's number (BoardNumbers), which the log's rows
    // carry.
    bool Record(Connection& c, const std::string& gameId, const std::string& boardId,
                int64_t boardNo, const std::vector<LoggedBest>& bests);

    // On the thread that ran Record, once its transaction committed: puts
    // each of the group's new bests on the board's index, then counts the
    // versions they were logged under as applied where nothing lies below
    // them unapplied, so that the next read asks for none of them again.
    void ApplyCommitted(const std::string& gameId, const std::string& boardId, const RankKey& best,
                        const std::string& customData);
    void Committed();
    // The same thread's transaction rolled back: its versions count for nothing.
    void RolledBack();

private:
    using BoardId = std::pair<std::string, std::string>;
    // The changes after the applied version, from other transactions only
    // (a change of the caller's own is not committed yet); false when the
    // log does not hold them all, up to `expected` at least, or has a hole
    // among them.
    bool Apply(Connection& c, const std::string& gameId, const std::string& boardId,
               int64_t expected = 0);
    // The statement that reads the log past `applied`, and what Apply does
    // with its rows.
    Statement ChangesAfter(const std::string& gameId, const std::string& boardId,
                           int64_t applied) const;
    // The same for the board whose number is the SQL `board`, with the
    // applied version as the last of `params`.
    Statement ChangesAfter(const std::string& board, std::vector<SqlValue> params) const;
    bool ApplyRows(const Rows& rows, const std::string& gameId, const std::string& boardId,
                   int64_t applied, int64_t expected);
    // What this service applied of the board; nothing while it is not built.
    std::optional<int64_t> AppliedOf(const BoardId& board);
    void Advance(const BoardId& board, int64_t version);

    Database& m_db;
    BoardCache& m_cache;
    std::function<int64_t()> m_clock;
    std::mutex m_mutex;
    std::map<BoardId, int64_t> m_applied;  // boards whose index is built
    int64_t m_names = 0;
    int64_t m_circles = 0;
};

}  // namespace devserver::social
