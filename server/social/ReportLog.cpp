// Report keys and their answers in page_reports.
#include "server/social/ReportLog.h"

namespace devserver::social {

// Remembers the answer to a report under player and key, on the connection the caller passes in,
// so both steps can be part of the caller's transaction. Find is meant to run before a report is
// counted and Store after it, with times in seconds. An empty key is neither looked up nor stored.
std::optional<nlohmann::json> ReportLog::Find(Connection& c, int64_t playerId, const std::string& key, int64_t now) {
    if (key.empty()) return std::nullopt;
    Rows rows = c.Query("SELECT answer FROM page_reports WHERE player_id = $1 AND report_key = $2 AND created_at > $3",
                        {playerId, key, now - KEEP_SECONDS});
    if (rows.Empty()) return std::nullopt;
    nlohmann::json answer = nlohmann::json::parse(rows.Text(0, 0), nullptr, false);
    // An answer that does not parse counts as not found instead of throwing.
    if (answer.is_discarded()) return std::nullopt;
    return answer;
}

void ReportLog::Store(Connection& c, int64_t playerId, const std::string& key, const nlohmann::json& answer,
                      int64_t now) {
    if (key.empty()) return;
    // The exact opposite of the test in Find: at now = 1000 a row from 700 is deleted here and
    // ignored there, one from 701 still answers.
    c.Query("DELETE FROM page_reports WHERE player_id = $1 AND created_at <= $2", {playerId, now - KEEP_SECONDS});
    c.Query("INSERT INTO page_reports (player_id, report_key, answer, created_at) VALUES ($1, $2, $3, $4) "
            "ON CONFLICT (player_id, report_key) DO UPDATE SET answer = excluded.answer, created_at = excluded.created_at",
            {playerId, key, answer.dump(), now});
}

}  // namespace devserver::social
