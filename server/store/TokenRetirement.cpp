// Both deletes go through indexes on (player, kind, age) and on age alone.
#include "server/store/TokenRetirement.h"

namespace devserver {
namespace {

std::vector<std::string> Hashes(const Rows& rows) {
    std::vector<std::string> out;
    out.reserve(rows.Size());
    for (size_t i = 0; i < rows.Size(); ++i)
        out.push_back(rows.Text(i, 0));
    return out;
}

}  // namespace

std::vector<std::string> TokenRetirement::RetireOldest(Connection& c, int64_t playerId, const std::string& kind,
                                                       const std::string& newestHash, size_t keep) {
    // Logins of one second tie on their age: the new token is kept by its
    // hash, not by an order that a tie could break either way.
    return Hashes(c.Query(
        "DELETE FROM tokens WHERE player_id = $1 AND kind = $2 AND token_hash <> $3 AND token_hash NOT IN "
        "(SELECT token_hash FROM tokens WHERE player_id = $1 AND kind = $2 AND token_hash <> $3 "
        "ORDER BY created_at DESC LIMIT $4) RETURNING token_hash",
        {playerId, kind, newestHash, static_cast<int64_t>(keep > 0 ? keep - 1 : 0)}));
}

std::vector<std::string> TokenRetirement::PruneExpired(Database& db, const std::string& kind, int64_t cutoff,
                                                       int64_t now) {
    int64_t last = m_lastPrune.load();
    if (now - last < PRUNE_EVERY_SECONDS || !m_lastPrune.compare_exchange_strong(last, now))
        return {};
    return db.With([&](Connection& c) {
        return Hashes(c.Query("DELETE FROM tokens WHERE kind = $1 AND created_at < $2 RETURNING token_hash",
                              {kind, cutoff}));
    });
}

}  // namespace devserver
