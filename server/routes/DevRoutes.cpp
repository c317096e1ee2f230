// Development hooks that stand in for other systems. POST /dev/purchases is
// the store's notification that a player paid: it enters a Pending purchase.
// Only loopback callers that know the game's public key may use it.
#include "server/http/Http.h"
#include "server/routes/RouteGroups.h"
#include "server/store/Crypto.h"

namespace devserver {
namespace {

using nlohmann::json;

bool FromLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" ||
           address.rfind("::ffff:127.", 0) == 0;
}

std::optional<std::string> Text(const json& body, const char* name) {
    auto it = body.find(name);
    if (it == body.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

void RegisterDevRoutes(http::Router& server, ServiceContext& ctx) {
    // Body: game_id, public_key, product_id (a base_id), the player as
    // player_id, device_id or name, and optionally the store's order_id.
    server.Post(
        "/dev/purchases", http::Guard([&ctx](const httplib::Request& req, httplib::Response& res) {
            if (!FromLoopback(req.remote_addr))
                return http::Fail(res, 403, "Forbidden");
            auto body = http::ParseObject(req, res);
            if (!body)
                return;
            bool failed = false;
            const Game* game = http::IdentifyGame(req, res, ctx, &*body, true, failed);
            if (!game)
                return;

            auto product = Text(*body, "product_id");
            if (!product)
                return http::Fail(res, 400, "ProductIdRequired");
            bool known = false;
            for (const Product& p : game->products)
                known = known || p.baseId == *product;
            if (!known)
                return http::Fail(res, 404, "NoSuchProduct");

            std::optional<int64_t> player;
            if (auto it = body->find("player_id"); it != body->end() && it->is_number_integer()) {
                // Only players of this game.
                auto id = it->get<int64_t>();
                auto rows = ctx.db.With([&](Connection& c) {
                    return c.Query("SELECT id FROM players WHERE id = $1 AND game_id = $2",
                                   {id, game->gameId});
                });
                if (!rows.Empty())
                    player = id;
            } else if (auto device = Text(*body, "device_id")) {
                player = ctx.accounts.FindPlayer(game->gameId, "device", *device);
            } else if (auto name = Text(*body, "name")) {
                player = ctx.accounts.FindPlayer(game->gameId, "name", *name);
            }
            if (!player)
                return http::Fail(res, 404, "NoSuchPlayer");

            std::string order =
                Text(*body, "order_id").value_or("dev-" + crypto::NewToken().substr(0, 16));
            auto purchase = ctx.purchases.AddPending(game->gameId, *player, *product, order);
            if (!purchase)
                return http::Fail(res, 409, "DuplicateOrderId");
            http::SendJson(res, json{{"id", purchase->id},
                                     {"order_id", purchase->orderId},
                                     {"product_id", purchase->productId},
                                     {"status", purchase->status}});
        }));
}

}  // namespace devserver
