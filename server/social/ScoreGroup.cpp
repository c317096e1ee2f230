// Statements of a group of score reports, board by board in a fixed order.
#include "server/social/ScoreGroup.h"

#include <algorithm>
#include <map>
#include <set>

#include "server/social/ReportLog.h"

namespace devserver::social {
namespace {

// "$first, $first+1, ..." for `count` parameters.
std::string Placeholders(size_t first, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += (i ? ", $" : "$") + std::to_string(first + i);
    return out;
}

// "($n+1, ..., $n+width)" for the next row of a multi-row VALUES list.
std::string Tuple(size_t n, size_t width) {
    return "(" + Placeholders(n + 1, width) + ")";
}

constexpr const char* UPSERT_COLUMNS =
    "INSERT INTO page_scores (board_no, player_id, score, custom_data, updated_at, "
    "last_report_ms) VALUES ";

}  // namespace

void ScoreGroup::LockRows(Board& board) {
    if (m_dialect == Dialect::Postgres)
        InsertNewRows(board);
    ReadRows(board);
}

void ScoreGroup::InsertNewRows(Board& board) {
    // A new player's row is inserted at once with the values of its first
    // report (which counts it as a new best below): the insert and then the
    // locking read take every row lock in player order, so one group never
    // holds a row that another group that holds a lower one waits for.
    // SQLite has one writer, which holds the whole database already: there
    // a new row is written with the others (WriteRows), one statement less.
    std::string sql = UPSERT_COLUMNS;
    std::vector<SqlValue> params;
    for (const auto& [player, report] : board.first) {
        sql += params.empty() ? "" : ", ";
        sql += Tuple(params.size(), 6);
        params.insert(params.end(), {board.no, player, report->value, report->customData,
                                     report->nowMs, report->nowMs});
    }
    Rows inserted = m_c.Query(
        sql + " ON CONFLICT (board_no, player_id) DO NOTHING RETURNING player_id",
        params);
    for (size_t i = 0; i < inserted.Size(); ++i) {
        Row& row = board.rows[inserted.Int(i, 0)];
        row.inserted = true;
        row.seed = board.first.at(inserted.Int(i, 0));
    }
}

void ScoreGroup::ReadRows(Board& board) {
    std::vector<SqlValue> lockParams{board.no};
    for (const auto& entry : board.rows)
        if (!entry.second.inserted)
            lockParams.emplace_back(entry.first);
    if (lockParams.size() == 1)
        return;
    // SQLite has one writer, which holds the whole database already.
    Rows rows = m_c.Query(
        "SELECT player_id, score, updated_at, last_report_ms, custom_data FROM page_scores "
        "WHERE board_no = $1 AND player_id IN (" + Placeholders(2, lockParams.size() - 1) +
            ") ORDER BY player_id" +
            (m_dialect == Dialect::Postgres ? " FOR UPDATE" : ""),
        lockParams);
    for (size_t i = 0; i < rows.Size(); ++i) {
        Row& row = board.rows[rows.Int(i, 0)];
        row.exists = true;
        row.score = rows.Int(i, 1);
        row.updatedAt = rows.Int(i, 2);
        row.lastReportMs = rows.Int(i, 3);
        row.customData = rows.Text(i, 4);
    }
}

void ScoreGroup::Count(Board& board, ScoreReport& report) {
    Row& row = board.rows[report.playerId];
    if (row.exists && report.intervalMs > 0 && report.nowMs - row.lastReportMs < report.intervalMs) {
        report.refusal = PageError(429, CODE_REPORTS_TOO_OFTEN, "LeaderboardReportsTooOften");
        return;
    }
    const bool newBest = !row.exists || report.value > row.score;
    if (newBest) {
        // The inserted row holds its seed's values already.
        row.dirty = row.dirty || &report != row.seed;
        row.exists = true;
        row.score = report.value;
        row.updatedAt = row.lastReportMs = report.nowMs;
        row.customData = report.customData;
        board.bests.push_back({{report.value, report.nowMs, report.playerId}, report.customData});
    } else if (report.intervalMs > 0) {  // the time of the last report serves only the throttle
        row.lastReportMs = report.nowMs;
        row.dirty = true;
    }
    row.claimed = true;
    report.changed = newBest;
    report.best = {row.score, row.updatedAt, report.playerId};
}

void ScoreGroup::WriteRows(Board& board) {
    std::string sql = UPSERT_COLUMNS;
    std::vector<SqlValue> params;
    std::vector<SqlValue> unclaimed{board.no};
    for (const auto& [player, row] : board.rows) {
        if (row.inserted && !row.claimed)
            unclaimed.emplace_back(player);
        if (!row.dirty)
            continue;
        sql += params.empty() ? "" : ", ";
        sql += Tuple(params.size(), 6);
        params.insert(params.end(), {board.no, player, row.score, row.customData, row.updatedAt,
                                     row.lastReportMs});
    }
    if (!params.empty())
        m_c.Query(sql +
                      " ON CONFLICT (board_no, player_id) DO UPDATE SET score = "
                      "excluded.score, custom_data = excluded.custom_data, updated_at = "
                      "excluded.updated_at, last_report_ms = excluded.last_report_ms",
                  params);
    // Rows inserted for reports that all turned out to be repeats.
    if (unclaimed.size() > 1)
        m_c.Query("DELETE FROM page_scores WHERE board_no = $1 AND player_id IN (" +
                      Placeholders(2, unclaimed.size() - 1) + ")",
                  unclaimed);
}

void ScoreGroup::Apply(const std::vector<ScoreReport*>& reports) {
    std::vector<ScoreReport*> sorted(reports);
    std::stable_sort(sorted.begin(), sorted.end(), [](const ScoreReport* a, const ScoreReport* b) {
        return std::tie(a->gameId, a->boardId, a->playerId) <
               std::tie(b->gameId, b->boardId, b->playerId);
    });
    std::map<std::pair<std::string, std::string>, Board> boards;
    std::vector<ReportLog::Key> keys;
    for (ScoreReport* r : sorted) {
        r->answer = nullptr;
        r->refusal.reset();
        r->changed = false;
        Board& board = boards[{r->gameId, r->boardId}];
        board.gameId = r->gameId;
        board.boardId = r->boardId;
        board.no = r->boardNo;
        board.first.emplace(r->playerId, r);
        board.rows[r->playerId];
        keys.emplace_back(r->playerId, r->reportKey);
    }
    for (auto& entry : boards)
        LockRows(entry.second);
    // Read once the rows are locked: a repeat of the same key on another
    // service waited for them, and finds the first one's answer now.
    const int64_t now = sorted.front()->nowSeconds;
    std::map<ReportLog::Key, nlohmann::json> answered = ReportLog::FindMany(m_c, keys, now);
    std::map<ReportLog::Key, ScoreReport*> firstOfKey;
    std::vector<ScoreReport*> repeats;
    for (ScoreReport* r : sorted) {
        const ReportLog::Key key{r->playerId, r->reportKey};
        if (!r->reportKey.empty()) {
            if (auto it = answered.find(key); it != answered.end()) {
                r->answer = it->second;
                continue;
            }
            if (!firstOfKey.emplace(key, r).second) {
                repeats.push_back(r);
                continue;
            }
        }
        Count(boards[{r->gameId, r->boardId}], *r);
    }
    for (auto& entry : boards)
        WriteRows(entry.second);
    // The ranks answered count what the other services committed: a board
    // with new bests catches up under its version row, one without reads
    // its version here, in the group's own transaction.
    std::set<std::pair<std::string, std::string>> behind;
    if (m_sync)
        for (auto& [id, board] : boards) {
            const bool caughtUp =
                board.bests.empty()
                    ? m_sync->CatchUp(m_c, board.gameId, board.boardId)
                    : m_sync->Record(m_c, board.gameId, board.boardId, board.no, board.bests);
            if (!caughtUp)
                behind.insert(id);
        }
    for (ScoreReport* r : sorted)
        r->behind = behind.count({r->gameId, r->boardId}) > 0;
    std::vector<std::pair<ReportLog::Key, nlohmann::json>> toStore;
    for (auto& [key, r] : firstOfKey) {
        if (r->refusal)
            continue;
        r->answer = {{"score", r->best.score},
                     {"rank", r->index->RankFor(r->best)},
                     {"new_best", r->changed}};
        toStore.emplace_back(key, r->answer);
    }
    for (ScoreReport* r : sorted)
        if (r->reportKey.empty() && !r->refusal && r->answer.is_null())
            r->answer = {{"score", r->best.score},
                         {"rank", r->index->RankFor(r->best)},
                         {"new_best", r->changed}};
    for (ScoreReport* r : repeats) {
        const ScoreReport* first = firstOfKey.at({r->playerId, r->reportKey});
        r->answer = first->answer;
        r->refusal = first->refusal;
    }
    ReportLog::StoreMany(m_c, toStore, now);
}

}  // namespace devserver::social
