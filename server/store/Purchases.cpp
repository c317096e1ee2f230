// Purchase state machine: every move is one conditional UPDATE, so two
// claims of the same purchase cannot both succeed.
#include "server/store/Purchases.h"

#include <ctime>

namespace devserver {
namespace {

// Records purchases and moves them between states, one SQL statement per operation. AddPending and
// Advance end in RETURNING, so an empty result means that nothing was written. Read takes columns
// by position, so every query here must list id, order_id, product_id and status in that order.
int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

PurchaseRecord Read(const Rows& rows, size_t i) {
    return {rows.Int(i, 0), rows.Text(i, 1), rows.Text(i, 2), static_cast<int>(rows.Int(i, 3))};
}

}  // namespace

std::optional<PurchaseRecord> Purchases::AddPending(const std::string& gameId, int64_t playerId,
                                                    const std::string& productId,
                                                    const std::string& orderId) {
    const int64_t now = Now();
    Rows rows = m_db.With([&](Connection& c) {
        // The literal 1 is PurchaseStatus::Pending, and $5 fills both timestamps.
        return c.Query(
            "INSERT INTO purchases (game_id, player_id, product_id, order_id, status, created_at, "
            "updated_at) "
            "VALUES ($1, $2, $3, $4, 1, $5, $5) ON CONFLICT (game_id, order_id) DO NOTHING "
            "RETURNING id, order_id, product_id, status",
            {gameId, playerId, productId, orderId, now});
    });
    // No row comes back when the order id is taken within the game, even if another player holds
    // it.
    if (rows.Empty())
        return std::nullopt;
    return Read(rows, 0);
}

std::vector<PurchaseRecord> Purchases::List(int64_t playerId, PurchaseStatus status) {
    Rows rows = m_db.With([&](Connection& c) {
        // All is 0 while AddPending stores 1, so filtering by it would miss new purchases; it gets
        // a query without a status condition.
        if (status == PurchaseStatus::All)
            return c.Query(
                "SELECT id, order_id, product_id, status FROM purchases WHERE player_id = $1 ORDER "
                "BY id",
                {playerId});
        return c.Query(
            "SELECT id, order_id, product_id, status FROM purchases WHERE player_id = $1 AND "
            "status = $2 ORDER BY id",
            {playerId, static_cast<int64_t>(status)});
    });
    std::vector<PurchaseRecord> out;
    for (size_t i = 0; i < rows.Size(); ++i)
        out.push_back(Read(rows, i));
    return out;
}

std::optional<PurchaseRecord> Purchases::Advance(int64_t playerId, int64_t purchaseId,
                                                 PurchaseStatus from, PurchaseStatus to) {
    Rows rows = m_db.With([&](Connection& c) {
        // If two calls move a purchase from 1 to 2, the second finds status 2 and matches no row.
        // Which moves make sense is left to the caller, as any pair of states is accepted.
        return c.Query(
            "UPDATE purchases SET status = $4, updated_at = $5 WHERE id = $1 AND player_id = $2 "
            "AND status = $3 "
            "RETURNING id, order_id, product_id, status",
            {purchaseId, playerId, static_cast<int64_t>(from), static_cast<int64_t>(to), Now()});
    });
    if (rows.Empty())
        return std::nullopt;
    return Read(rows, 0);
}

}  // namespace devserver
