// Report keys and their answers in page_reports.
#include "server/social/ReportLog.h"

#include <functional>
#include <set>

namespace devserver::social {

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
    std::string sql = "SELECT player_id, report_key, answer FROM page_reports WHERE created_at > $1 AND (";
    std::vector<SqlValue> params{now - KEEP_SECONDS};
    for (const Key& key : keys) {
        if (key.second.empty()) continue;
        sql += params.size() > 1 ? " OR " : "";
        sql += "(player_id = $" + std::to_string(params.size() + 1) + " AND report_key = $" +
               std::to_string(params.size() + 2) + ")";
        params.emplace_back(key.first);
        params.emplace_back(key.second);
    }
    if (params.size() == 1) return found;
    Rows rows = c.Query(sql + ")", params);
    for (size_t i = 0; i < rows.Size(); ++i) {
        nlohmann::json answer = nlohmann::json::parse(rows.Text(i, 2), nullptr, false);
        if (!answer.is_discarded()) found[{rows.Int(i, 0), rows.Text(i, 1)}] = std::move(answer);
    }
    return found;
}

void ReportLog::StoreMany(Connection& c, const std::vector<std::pair<Key, nlohmann::json>>& answers, int64_t now) {
    std::set<int64_t> players;
    std::string insert = "INSERT INTO page_reports (player_id, report_key, answer, created_at) VALUES ";
    std::vector<SqlValue> params{now};
    // One row per key: a statement may not upsert the same row twice.
    std::map<Key, const nlohmann::json*> unique;
    for (const auto& [key, answer] : answers) unique[key] = &answer;
    for (const auto& [key, answer] : unique) {
        if (key.second.empty()) continue;
        players.insert(key.first);
        const size_t n = params.size();
        insert += (n > 1 ? ", ($" : "($") + std::to_string(n + 1) + ", $" + std::to_string(n + 2) + ", $" +
                  std::to_string(n + 3) + ", $1)";
        params.emplace_back(key.first);
        params.emplace_back(key.second);
        params.emplace_back(answer->dump());
    }
    if (players.empty()) return;
    c.Query(insert +
                " ON CONFLICT (player_id, report_key) DO UPDATE SET answer = excluded.answer, created_at = "
                "excluded.created_at",
            params);
    // About one key in 16 trims its player's keys: a player may go a
    // little past the cap between trims, never far.
    std::set<int64_t> trim;
    for (const auto& [key, answer] : unique)
        if (!key.second.empty() && std::hash<std::string>{}(key.second) % 16 == 0) trim.insert(key.first);
    for (int64_t player : trim)
        c.Query("DELETE FROM page_reports WHERE player_id = $1 AND (created_at, report_key) < (SELECT created_at, "
                "report_key FROM page_reports WHERE player_id = $1 ORDER BY created_at DESC, report_key DESC "
                "LIMIT 1 OFFSET $2)",
                {player, KEEP_PER_PLAYER - 1});
}

int64_t ReportLog::Prune(Connection& c, int64_t now) {
    Rows gone = c.Query(
        "DELETE FROM page_reports WHERE (player_id, report_key) IN (SELECT player_id, report_key FROM page_reports "
        "WHERE created_at <= $1 LIMIT $2) RETURNING 1",
        {now - KEEP_SECONDS, PRUNE_BATCH});
    return static_cast<int64_t>(gone.Size());
}

}  // namespace devserver::social
