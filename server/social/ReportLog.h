// Answers to score and achievement reports by report key: the game sends an
// unconfirmed report again with the same id until it is answered, across
// restarts and outages however long, and a repeat must get the same answer
// without being counted twice. Keys are kept for a month, and a player's
// newest KEEP_PER_PLAYER of them at most; the expired ones are deleted in
// batches beside the requests (Prune), never one player at a time on the
// report's path.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/db/Database.h"

namespace devserver::social {

class ReportLog {
public:
    // How long a report key is remembered.
    static constexpr int64_t KEEP_SECONDS = 30 * 24 * 3600;
    // Keys one player keeps at most: the oldest beyond go first.
    static constexpr int64_t KEEP_PER_PLAYER = 256;
    // Expired keys deleted per statement of Prune.
    static constexpr int64_t PRUNE_BATCH = 10000;

    using Key = std::pair<int64_t, std::string>;  // player, report key

    // The stored answer of a recent report with this key.
    static std::optional<nlohmann::json> Find(Connection& c, int64_t playerId, const std::string& key, int64_t now);
    // Remembers the answer (and now and then trims the player's keys to
    // KEEP_PER_PLAYER).
    static void Store(Connection& c, int64_t playerId, const std::string& key, const nlohmann::json& answer,
                      int64_t now);

    // The same for a group of reports, in one statement each: the stored
    // answers of those of `keys` that were reported recently.
    static std::map<Key, nlohmann::json> FindMany(Connection& c, const std::vector<Key>& keys, int64_t now);
    static void StoreMany(Connection& c, const std::vector<std::pair<Key, nlohmann::json>>& answers, int64_t now);
    // Deletes keys older than KEEP_SECONDS, a batch at a time; the count deleted.
    static int64_t Prune(Connection& c, int64_t now);
};

}  // namespace devserver::social
