// Products, purchases by state and the complete/claim state machine, with
// purchases entered through the loopback-only store notification.
#include "ServiceFixture.h"

namespace testsupport {
namespace {

using nlohmann::json;

using Payments = BackendTest;

// The credentials are written over whatever the caller passed, so a test that needs a bad key has
// to set it on the returned body, as wrongKey does below.
json DevPurchase(json extra) {
    extra["game_id"] = GAME;
    extra["public_key"] = KEY;
    return extra;
}

TEST_P(Payments, ProductsComeFromTheGamesFile) {
    const std::string token = DeviceLogin("dev-1");
    auto r = Get("/v1.1/payments/products?" + Ident(), token);
    ASSERT_EQ(Status(r), 200);
    // The whole array is compared, so an extra product or field fails too. Purchases below name
    // the product by its base_id "gems", not by its item_id.
    EXPECT_EQ(BodyJson(r), json::parse(R"([{"base_id":"gems","item_id":"store.gems","name":"Gems",
        "description":"Shiny","icon":"gem","price":1.5}])"));
}

TEST_P(Payments, PurchaseStateMachine) {
    const std::string token = DeviceLogin("buyer");
    const std::string stranger = DeviceLogin("stranger");
    auto added =
        Post("/dev/purchases",
             DevPurchase({{"product_id", "gems"}, {"device_id", "buyer"}, {"order_id", "o-1"}}));
    ASSERT_EQ(Status(added), 200);
    // A reply without an id reads as 0 and stops at the next check.
    const int64_t id = BodyJson(added).value("id", int64_t{0});
    ASSERT_GT(id, 0);
    // Reads the buyer's purchases. Here 1 is pending, 2 completed and 3 claimed, while 0 finds the
    // purchase whatever its state.
    auto list = [&](int status) {
        return BodyJson(
            Get("/v1/payments/purchases?status=" + std::to_string(status) + "&" + Ident(), token));
    };
    // The token in who is all that differs between the buyer's and the stranger's request.
    auto move = [&](const char* what, const std::string& who) {
        return Post(std::string("/v1/payments/all/") + what,
                    {{"qv_order_id", id}, {"env", 2}, {"platform", 8}}, who);
    };

    auto pending = list(1);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]["id"], id);
    EXPECT_EQ(pending[0]["order_id"], "o-1");
    EXPECT_EQ(pending[0]["status"], 1);

    EXPECT_EQ(Status(move("claim", token)), 409);        // not completed yet
    EXPECT_EQ(Status(move("complete", stranger)), 409);  // not the stranger's
    auto completed = move("complete", token);
    ASSERT_EQ(Status(completed), 200);
    EXPECT_EQ(BodyJson(completed), json({{"id", id}}));
    EXPECT_EQ(Status(move("complete", token)), 409);  // only once
    // The purchase has left state 1 and is found under 2: a state filter matches the current
    // state, not those passed through.
    EXPECT_TRUE(list(1).empty());
    ASSERT_EQ(list(2).size(), 1u);

    // Tried while the purchase is completed, so the 409 can only come from the wrong owner and not
    // from the state.
    EXPECT_EQ(Status(move("claim", stranger)), 409);
    auto claimed = move("claim", token);
    ASSERT_EQ(Status(claimed), 200);
    EXPECT_EQ(BodyJson(claimed), json({{"product_id", "gems"}}));
    // Claimed is the last state: neither move works from it.
    EXPECT_EQ(Status(move("claim", token)), 409);
    EXPECT_EQ(Status(move("complete", token)), 409);
    ASSERT_EQ(list(3).size(), 1u);
    EXPECT_EQ(list(0).size(), 1u);
    EXPECT_TRUE(BodyJson(Get("/v1/payments/purchases?status=0&" + Ident(), stranger)).empty());

    // An unknown purchase id is a conflict too, never a success.
    EXPECT_EQ(Status(Post("/v1/payments/all/complete", {{"qv_order_id", id + 100}}, token)), 409);
    // 4 and -1 lie just outside the states 0 to 3, so both ends are refused instead of giving an
    // empty list.
    for (const char* bad : {"4", "-1", "x", ""})
        EXPECT_EQ(
            Status(Get(std::string("/v1/payments/purchases?status=") + bad + "&" + Ident(), token)),
            400)
            << bad;
}

TEST_P(Payments, StoreNotificationChecks) {
    // Both players must exist before the notifications, which find them by device_id or by name.
    ASSERT_FALSE(DeviceLogin("buyer").empty());
    ASSERT_EQ(Status(Post(
                  "/v1/auth/name",
                  {{"name", "carol"}, {"password", "pw"}, {"game_id", GAME}, {"public_key", KEY}})),
              200);
    json wrongKey = DevPurchase({{"product_id", "gems"}, {"device_id", "buyer"}});
    wrongKey["public_key"] = OTHER_KEY;
    EXPECT_EQ(Status(Post("/dev/purchases", wrongKey)), 403);
    EXPECT_EQ(Status(Post("/dev/purchases",
                          DevPurchase({{"product_id", "nope"}, {"device_id", "buyer"}}))),
              404);
    EXPECT_EQ(Status(Post("/dev/purchases",
                          DevPurchase({{"product_id", "gems"}, {"device_id", "nobody"}}))),
              404);
    // With neither a device nor a name the answer is the same 404 as for an unknown player.
    EXPECT_EQ(Status(Post("/dev/purchases", DevPurchase({{"product_id", "gems"}}))), 404);
    EXPECT_EQ(Status(Post(
                  "/dev/purchases",
                  DevPurchase({{"product_id", "gems"}, {"name", "carol"}, {"order_id", "same"}}))),
              200);
    // Another player, same order id: order ids are unique across players, not for each player.
    EXPECT_EQ(
        Status(Post(
            "/dev/purchases",
            DevPurchase({{"product_id", "gems"}, {"device_id", "buyer"}, {"order_id", "same"}}))),
        409);
    // Orders without an id get distinct generated ones.
    auto a = BodyJson(
        Post("/dev/purchases", DevPurchase({{"product_id", "gems"}, {"device_id", "buyer"}})));
    // Same player and product as before, so only the generated ids can differ. If both replies
    // lacked order_id, both would read as empty and the check would fail.
    auto b = BodyJson(
        Post("/dev/purchases", DevPurchase({{"product_id", "gems"}, {"device_id", "buyer"}})));
    EXPECT_NE(a.value("order_id", ""), b.value("order_id", ""));
}

INSTANTIATE_TEST_SUITE_P(Backends, Payments, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
}  // namespace testsupport
