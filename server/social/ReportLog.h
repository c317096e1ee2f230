// Answers to score and achievement reports by report key, kept for a few
// minutes: the game sends an unconfirmed report again with the same id, and
// a repeat must get the same answer without being counted twice.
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
    // How long a report key is remembered. The game repeats every 10 s.
    static constexpr int64_t KEEP_SECONDS = 300;

    using Key = std::pair<int64_t, std::string>;  // player, report key

    // The stored answer of a recent report with this key.
    static std::optional<nlohmann::json> Find(Connection& c, int64_t playerId, const std::string& key, int64_t now);
    // Remembers the answer and forgets the player's expired keys.
    static void Store(Connection& c, int64_t playerId, const std::string& key, const nlohmann::json& answer,
                      int64_t now);

    // The same for a group of reports, in one statement each: the stored
    // answers of those of `keys` that were reported recently.
    static std::map<Key, nlohmann::json> FindMany(Connection& c, const std::vector<Key>& keys, int64_t now);
    static void StoreMany(Connection& c, const std::vector<std::pair<Key, nlohmann::json>>& answers, int64_t now);
};

}  // namespace devserver::social
