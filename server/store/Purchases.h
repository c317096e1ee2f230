// Purchases and their states: Pending (paid in the store), Completed (seen
// by the backend) and Claimed (delivered to the player).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/db/Database.h"

namespace devserver {

enum class PurchaseStatus : int { All = 0, Pending = 1, Completed = 2, Claimed = 3 };

struct PurchaseRecord {
    int64_t id = 0;
    std::string orderId;
    std::string productId;
    int status = 0;
};

class Purchases {
public:
    explicit Purchases(Database& db) : m_db(db) {}

    // Records a purchase paid in the store as Pending. Returns nothing when
    // the game already has this order id.
    std::optional<PurchaseRecord> AddPending(const std::string& gameId, int64_t playerId,
                                             const std::string& productId,
                                             const std::string& orderId);
    // The player's purchases in one state, or all of them for All, by id.
    std::vector<PurchaseRecord> List(int64_t playerId, PurchaseStatus status);
    // Moves the player's purchase from `from` to `to`; returns it, or
    // nothing when it is not the player's or not in state `from`.
    std::optional<PurchaseRecord> Advance(int64_t playerId, int64_t purchaseId, PurchaseStatus from,
                                          PurchaseStatus to);

private:
    Database& m_db;
};

}  // namespace devserver
