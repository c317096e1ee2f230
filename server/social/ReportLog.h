// Answers to score and achievement reports by report key: the game sends an
// unconfirmed report again with the same id until it is answered, across
// restarts and outages however long, and a repeat must get the same answer
// without being counted twice. Every key is kept for a month at least and
// six weeks at most: the keys live in a ring of tables by fortnight
// (page_reports_0..3), and a fortnight's table is emptied whole before its
// turn comes round again (RING.ClearNext, from the pruner), never a row
// at a time and never on the report's path.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/db/Database.h"
#include "server/db/TableRing.h"

namespace devserver::social {

class ReportLog {
public:
    // How long a report key is remembered.
    static constexpr int64_t KEEP_SECONDS = 30 * 24 * 3600;
    // The tables of the keys: four slots of 15 days.
    static constexpr TableRing RING{"page_reports", 4, 15 * 24 * 3600};
    static_assert(RING.KeptSeconds() >= KEEP_SECONDS);

    using Key = std::pair<int64_t, std::string>;  // player, report key

    // The stored answer of a recent report with this key.
    static std::optional<nlohmann::json> Find(Connection& c, int64_t playerId, const std::string& key, int64_t now);
    // Remembers the answer.
    static void Store(Connection& c, int64_t playerId, const std::string& key, const nlohmann::json& answer,
                      int64_t now);

    // The same for a group of reports, in one statement each: the stored
    // answers of those of `keys` that were reported recently.
    static std::map<Key, nlohmann::json> FindMany(Connection& c, const std::vector<Key>& keys, int64_t now);
    // StoreMany runs inside a transaction: its statement goes with the
    // commit (Connection::WithCommit).
    static void StoreMany(Connection& c, const std::vector<std::pair<Key, nlohmann::json>>& answers, int64_t now);
};

}  // namespace devserver::social
