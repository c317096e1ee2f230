// PostgreSQL reads a big board through a cursor in the table's own order:
// along the rank index, every row would be a heap page read of its own
// (rows freshly written are not known visible to the index alone), which at
// 10^7 rows took most of a start-up. One snapshot serves the whole scan.
// SQLite keeps keyset pages along its index, a local B-tree walk.
#include "server/social/BoardScan.h"

#include <algorithm>

#include "server/social/BoardNumbers.h"

namespace devserver::social {
namespace {

void Append(std::vector<RankKey>& keys, const Rows& rows) {
    // Grown by doubling: a reserve of just this page's rows would copy the
    // whole board again on every page of a big board.
    if (keys.capacity() < keys.size() + rows.Size())
        keys.reserve(std::max(2 * keys.capacity(), keys.size() + rows.Size()));
    for (size_t i = 0; i < rows.Size(); ++i)
        keys.push_back({rows.Int(i, 0), rows.Int(i, 1), rows.Int(i, 2)});
}

std::vector<RankKey> ScanWithCursor(Connection& c, const std::string& gameId,
                                    const std::string& boardId, int64_t chunk) {
    std::vector<RankKey> keys;
    c.ExecScript("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    try {
        // Planned for every row, not the first ones: a scan of the table
        // rather than a walk along an index.
        c.ExecScript("SET LOCAL cursor_tuple_fraction = 1.0");
        c.Query("DECLARE board_scan NO SCROLL CURSOR FOR SELECT score, updated_at, player_id "
                "FROM page_scores WHERE board_no = " + BoardNumbers::Lookup(1, 2),
                {gameId, boardId});
        const std::string fetch = "FETCH FORWARD " + std::to_string(chunk) + " FROM board_scan";
        for (;;) {
            Rows rows = c.Query(fetch);
            Append(keys, rows);
            if (static_cast<int64_t>(rows.Size()) < chunk)
                break;
        }
        c.ExecScript("COMMIT");
    } catch (...) {
        try {
            c.ExecScript("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
    return keys;
}

std::vector<RankKey> ScanAlongIndex(Connection& c, const std::string& gameId,
                                    const std::string& boardId, int64_t chunk) {
    // Each statement starts where the last one ended, so no page costs
    // more than its own rows.
    std::vector<RankKey> keys;
    for (;;) {
        Rows rows =
            keys.empty()
                ? c.Query("SELECT score, updated_at, player_id FROM page_scores WHERE board_no = " +
                              BoardNumbers::Lookup(1, 2) +
                              " ORDER BY score DESC, updated_at, player_id LIMIT $3",
                          {gameId, boardId, chunk})
                : c.Query("SELECT score, updated_at, player_id FROM page_scores WHERE board_no = " +
                              BoardNumbers::Lookup(1, 2) +
                              " AND score <= $3 AND (score < $3 OR updated_at > $4 OR (updated_at = $4 "
                              "AND player_id > $5)) ORDER BY score DESC, updated_at, player_id LIMIT $6",
                          {gameId, boardId, keys.back().score, keys.back().updatedAt,
                           keys.back().playerId, chunk});
        Append(keys, rows);
        if (static_cast<int64_t>(rows.Size()) < chunk)
            break;
    }
    return keys;
}

}  // namespace

std::vector<RankKey> ScanBoardRows(Database& db, const std::string& gameId,
                                   const std::string& boardId, int64_t chunk) {
    chunk = std::max<int64_t>(1, chunk);
    return db.With([&](Connection& c) {
        return db.GetDialect() == Dialect::Postgres ? ScanWithCursor(c, gameId, boardId, chunk)
                                                    : ScanAlongIndex(c, gameId, boardId, chunk);
    });
}

}  // namespace devserver::social
