// The score reports of one group commit, written with a few set-based
// statements per board instead of a dozen per report. Every group takes its
// locks in one order: the score rows in (game, board, player) order, then
// each board's version row once, then the report keys; so two services
// reporting for the same players at once never deadlock, and a hot board's
// version row is held for one statement per group.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server/db/Database.h"
#include "server/social/BoardSync.h"
#include "server/social/PageError.h"
#include "server/social/RankIndex.h"

namespace devserver::social {

// One report: what was asked, and (set on every run of its group) what
// became of it.
struct ScoreReport {
    std::string gameId;
    std::string boardId;
    int64_t boardNo = 0;  // what the score rows name the board by (BoardNumbers)
    int64_t playerId = 0;
    int64_t value = 0;
    std::string customData;
    std::string reportKey;  // empty: not deduplicated
    int64_t nowMs = 0;
    int64_t nowSeconds = 0;            // the clock of report keys' ages
    int64_t intervalMs = 0;            // the throttle; 0: none
    const RankIndex* index = nullptr;  // where the answer's rank comes from

    nlohmann::json answer;              // {"score", "rank", "new_best"}
    std::optional<PageError> refusal;   // too often: the answer to give instead
    bool changed = false;               // a new best, to apply once committed
    RankKey best;                       // the player's row on the board after it
    // Set when this service was too far behind the others for the change
    // log: the rank answered may be off until the board is read again.
    bool behind = false;
};

class ScoreGroup {
public:
    // `sync`: the log of other services' changes, or null when nobody else
    // writes the database.
    ScoreGroup(Connection& c, Dialect dialect, BoardSync* sync)
        : m_c(c), m_dialect(dialect), m_sync(sync) {}

    // Applies `reports` in the caller's transaction. A repeat of a report
    // key (stored, or earlier in the group) gets the first answer.
    void Apply(const std::vector<ScoreReport*>& reports);

private:
    struct Row {
        bool exists = false;
        bool inserted = false;  // by this group, with the values of `seed`
        const ScoreReport* seed = nullptr;
        bool claimed = false;   // a report of the group counted on it
        bool dirty = false;
        int64_t score = 0, updatedAt = 0, lastReportMs = 0;
        std::string customData;
    };
    struct Board {
        std::string gameId, boardId;
        int64_t no = 0;
        std::map<int64_t, Row> rows;  // by player, in lock order
        std::map<int64_t, const ScoreReport*> first;
        std::vector<LoggedBest> bests;
    };

    void LockRows(Board& board);
    void InsertNewRows(Board& board);
    void ReadRows(Board& board);
    void Count(Board& board, ScoreReport& report);
    void WriteRows(Board& board);

    Connection& m_c;
    Dialect m_dialect;
    BoardSync* m_sync;
};

}  // namespace devserver::social
