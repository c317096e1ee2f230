// Notices in page_notices; a new one wakes its player's long polls.
#include "server/social/Notices.h"

#include <ctime>

namespace devserver::social {

using nlohmann::json;

void Notices::Add(int64_t playerId, const std::string& kind, const json& payload) {
    m_db.With([&](Connection& c) {
        c.Query("INSERT INTO page_notices (player_id, kind, payload, created_at) VALUES ($1, $2, $3, $4)",
                {playerId, kind, payload.dump(), static_cast<int64_t>(std::time(nullptr))});
    });
    // Published only once the insert has returned, so a poll woken by it can find the row.
    m_hub.Publish({{PlayerTopic(playerId), 0}});
}

json Notices::After(int64_t playerId, int64_t afterId, int limit) {
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query("SELECT id, kind, payload FROM page_notices WHERE player_id = $1 AND id > $2 ORDER BY id LIMIT $3",
                       {playerId, afterId, int64_t{limit}});
    });
    json out = json::array();
    for (size_t i = 0; i < rows.Size(); ++i) {
        // Parsing without exceptions yields a discarded value for broken text. Such a notice goes
        // out with an empty object as payload, so it does not fail the list and its id still moves
        // the reader's cursor on.
        json payload = json::parse(rows.Text(i, 2), nullptr, false);
        out.push_back({{"id", rows.Int(i, 0)}, {"kind", rows.Text(i, 1)},
                       {"payload", payload.is_discarded() ? json::object() : payload}});
    }
    return out;
}

int64_t Notices::Latest(int64_t playerId) {
    Rows rows = m_db.With([&](Connection& c) {
        // MAX over no rows is NULL, which COALESCE turns into 0, a cursor that lies before every
        // notice stored later.
        return c.Query("SELECT COALESCE(MAX(id), 0) FROM page_notices WHERE player_id = $1", {playerId});
    });
    return rows.Empty() ? 0 : rows.Int(0, 0);
}

}  // namespace devserver::social
