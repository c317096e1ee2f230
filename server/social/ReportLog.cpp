// Report keys and their answers in the ring of page_reports tables.
#include "server/social/ReportLog.h"

namespace devserver::social {

// Remembers the answer given to a report key, so that a repeated report can be answered from the
// table. Find and Store are the single forms of FindMany and StoreMany, which build one statement
// for a whole group. Writes go to the ring's current table, and reads cover its live ones but
// leave out rows older than KEEP_SECONDS. Empty keys are neither looked up nor stored.
std::optional<nlohmann::json> ReportLog::Find(Connection& c, int64_t playerId, const std::string& key, int64_t now) {
    if (key.empty()) return std::nullopt;
    auto found = FindMany(c, {{playerId, key}}, now);
    if (found.empty()) return std::nullopt;
    return found.begin()->second;
}

void ReportLog::Store(Connection& c, int64_t playerId, const std::string& key, const nlohmann::json& answer,
                      int64_t now) {
    if (key.empty()) return;
    StoreMany(c, {{{playerId, key}, answer}}, now);
}

std::map<ReportLog::Key, nlohmann::json> ReportLog::FindMany(Connection& c, const std::vector<Key>& keys,
                                                             int64_t now) {
    std::map<Key, nlohmann::json> found;
    std::string match;
    std::vector<SqlValue> params{now - KEEP_SECONDS};
    for (const Key& key : keys) {
        if (key.second.empty()) continue;
        // $1 holds the age limit, so the first key takes $2 and $3 and the second $4 and $5,
        // joined by OR.
        match += params.size() > 1 ? " OR " : "";
        match += "(player_id = $" + std::to_string(params.size() + 1) + " AND report_key = $" +
                 std::to_string(params.size() + 2) + ")";
        params.emplace_back(key.first);
        params.emplace_back(key.second);
    }
    // With no usable key the condition would be an empty pair of brackets, which is not valid SQL.
    if (params.size() == 1) return found;
    // Each live table by its own key, with the same parameters.
    std::string sql;
    for (const std::string& table : RING.Live(now))
        sql += (sql.empty() ? "" : " UNION ALL ") + std::string("SELECT player_id, report_key, answer FROM ") +
               table + " WHERE created_at > $1 AND (" + match + ")";
    Rows rows = c.Query(sql, params);
    for (size_t i = 0; i < rows.Size(); ++i) {
        // Parsed without exceptions: an answer that is not valid JSON is left out, as if its key
        // had not been found.
        nlohmann::json answer = nlohmann::json::parse(rows.Text(i, 2), nullptr, false);
        if (!answer.is_discarded()) found[{rows.Int(i, 0), rows.Text(i, 1)}] = std::move(answer);
    }
    return found;
}

void ReportLog::StoreMany(Connection& c, const std::vector<std::pair<Key, nlohmann::json>>& answers, int64_t now) {
    std::string insert = "INSERT INTO " + RING.Current(now) + " (player_id, report_key, answer, created_at) VALUES ";
    std::vector<SqlValue> params{now};
    // One row per key: a statement may not upsert the same row twice.
    std::map<Key, const nlohmann::json*> unique;
    // Where a key comes twice, its last answer stays. The pointers look into `answers`, which
    // outlives them.
    for (const auto& [key, answer] : answers) unique[key] = &answer;
    for (const auto& [key, answer] : unique) {
        if (key.second.empty()) continue;
        // The first row takes $2 to $4 and the next $5 to $7, while all of them share $1, the
        // time.
        const size_t n = params.size();
        insert += (n > 1 ? ", ($" : "($") + std::to_string(n + 1) + ", $" + std::to_string(n + 2) + ", $" +
                  std::to_string(n + 3) + ", $1)";
        params.emplace_back(key.first);
        params.emplace_back(key.second);
        params.emplace_back(answer->dump());
    }
    if (params.size() == 1) return;
    // A key found nowhere live may still sit in this table past its time.
    c.WithCommit({insert +
                      " ON CONFLICT (player_id, report_key) DO UPDATE SET answer = excluded.answer, created_at = "
                      "excluded.created_at",
                  params});
}

}  // namespace devserver::social
