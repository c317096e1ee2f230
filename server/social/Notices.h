// Notices for one player that the page turns into messages for the game
// (a friend request, an accepted request, a guild that took the player in).
// They are stored, so a page that polls later still gets them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "server/db/Database.h"
#include "server/social/EventHub.h"

namespace devserver::social {

class Notices {
public:
    Notices(Database& db, EventHub& hub) : m_db(db), m_hub(hub) {}

    // Stores a notice: `kind` is the page message it becomes.
    void Add(int64_t playerId, const std::string& kind, const nlohmann::json& payload);
    // Notices of the player after `afterId`, oldest first:
    // [{"id","kind","payload"}].
    nlohmann::json After(int64_t playerId, int64_t afterId, int limit = 100);
    // The newest notice id of the player (0 when none).
    int64_t Latest(int64_t playerId);

private:
    Database& m_db;
    EventHub& m_hub;
};

}  // namespace devserver::social
