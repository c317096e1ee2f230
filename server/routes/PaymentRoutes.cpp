// Products of the game, the player's purchases by state, and the two moves
// a client makes: complete (Pending to Completed) and claim (Completed to
// Claimed). Any other move answers 409.
#include "server/http/Http.h"
#include "server/routes/RouteGroups.h"

namespace devserver {
namespace {

using nlohmann::json;

json PurchaseJson(const PurchaseRecord& p) {
    return json{
        {"id", p.id}, {"order_id", p.orderId}, {"product_id", p.productId}, {"status", p.status}};
}

// Shared front of complete and claim: game, token and "qv_order_id".
struct Move {
    // Set in every Move that BeginMove returns, so the handler reads it unchecked; it is optional
    // so that a Move can exist before Authorise has answered.
    std::optional<Principal> who;
    int64_t orderId = 0;
};

// Gives nothing when a step fails, with the error answer already written, so the caller just
// returns. The order decides which error a client sees: a failed authorisation is reported before
// a missing order id.
std::optional<Move> BeginMove(const httplib::Request& req, httplib::Response& res,
                              ServiceContext& ctx) {
    auto body = http::ParseObject(req, res);
    if (!body)
        return std::nullopt;
    bool failed = false;
    const Game* game = http::IdentifyGame(req, res, ctx, &*body, false, failed);
    // The game is optional here: a null game without `failed` is no error and goes on to
    // Authorise, so the test must be on `failed`, not on the pointer.
    if (failed)
        return std::nullopt;
    Move move;
    move.who = http::Authorise(req, res, ctx, game);
    if (!move.who)
        return std::nullopt;
    auto order = body->find("qv_order_id");
    // Only a JSON integer will do: "12" in quotes and 12.0 are both refused.
    if (order == body->end() || !order->is_number_integer()) {
        http::Fail(res, 400, "OrderIdRequired");
        return std::nullopt;
    }
    move.orderId = order->get<int64_t>();
    return move;
}

// A move of one of the player's orders from `from` to `to`; an order in any
// other state answers 409 `notFrom`.
void RegisterMove(http::Router& server, ServiceContext& ctx, const char* path,
                  PurchaseStatus from, PurchaseStatus to, const char* notFrom,
                  json (*answer)(const PurchaseRecord&)) {
    // The lambda copies the states, the error name and the function pointer, since it runs after
    // RegisterMove has returned. As `answer` is a plain pointer, it takes only lambdas that
    // capture nothing.
    server.Post(path, http::Guard([&ctx, from, to, notFrom, answer](const httplib::Request& req,
                                                                    httplib::Response& res) {
                    auto move = BeginMove(req, res, ctx);
                    if (!move)
                        return;
                    // The player comes from Authorise and not from the body. `from` is the state
                    // the order must be in: completing an order twice answers 409 the second time,
                    // as it is no longer Pending.
                    auto done = ctx.purchases.Advance(move->who->playerId, move->orderId, from, to);
                    if (!done)
                        return http::Fail(res, 409, notFrom);
                    http::SendJson(res, answer(*done));
                }));
}

}  // namespace

void RegisterPaymentRoutes(http::Router& server, ServiceContext& ctx) {
    server.Get("/v1.1/payments/products",
               http::Guard([&ctx](const httplib::Request& req, httplib::Response& res) {
                   bool failed = false;
                   const Game* game = http::IdentifyGame(req, res, ctx, nullptr, true, failed);
                   // Authorise is called only for its check, as the list is the same for every
                   // player of the game.
                   if (!game || !http::Authorise(req, res, ctx, game))
                       return;
                   // Starts as an array so that a game without products answers [] and not null.
                   json out = json::array();
                   for (const Product& p : game->products)
                       out.push_back(json{{"base_id", p.baseId},
                                          {"item_id", p.itemId},
                                          {"name", p.name},
                                          {"description", p.description},
                                          {"icon", p.icon},
                                          {"price", p.price}});
                   http::SendJson(res, out);
               }));

    server.Get("/v1/payments/purchases",
               http::Guard([&ctx](const httplib::Request& req, httplib::Response& res) {
                   bool failed = false;
                   const Game* game = http::IdentifyGame(req, res, ctx, nullptr, true, failed);
                   if (!game)
                       return;
                   auto who = http::Authorise(req, res, ctx, game);
                   if (!who)
                       return;
                   auto status = http::ParseInt(req.get_param_value("status"));
                   // Checked before the cast to PurchaseStatus, so that List never gets a number
                   // outside 0 to 3.
                   if (!status || *status < 0 || *status > 3)
                       return http::Fail(res, 400, "BadStatus");
                   json out = json::array();
                   for (const PurchaseRecord& p :
                        ctx.purchases.List(who->playerId, static_cast<PurchaseStatus>(*status)))
                       out.push_back(PurchaseJson(p));
                   http::SendJson(res, out);
               }));

    RegisterMove(server, ctx, "/v1/payments/all/complete", PurchaseStatus::Pending,
                 PurchaseStatus::Completed, "PurchaseNotPending", [](const PurchaseRecord& p) {
                     return json{{"id", p.id}};
                 });
    // Claim starts from the state that complete leaves, so an order passes through both in turn.
    // It answers the product, where complete answers the purchase id.
    RegisterMove(server, ctx, "/v1/payments/all/claim", PurchaseStatus::Completed,
                 PurchaseStatus::Claimed, "PurchaseNotCompleted", [](const PurchaseRecord& p) {
                     return json{{"product_id", p.productId}};
                 });
}

}  // namespace devserver
