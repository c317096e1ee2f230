// Services started at the same moment on an empty database all come up:
// one set of migrations, one demo account, every /healthz up.
#include <thread>

#include "ClusterFixture.h"
#include "server/db/Database.h"
#include "server/db/Migration.h"

namespace clustertest {
namespace {

TEST_F(ClusterTest, ThreeServicesStartTogetherOnAnEmptyDatabase) {
    StartCluster(3);
    if (IsSkipped() || HasFatalFailure())
        return;
    for (size_t i = 0; i < instances.size(); ++i) {
        auto r = Direct(i)->Get("/healthz");
        ASSERT_TRUE(r) << instances[i].name;
        EXPECT_EQ(r->status, 200) << instances[i].name;
        EXPECT_EQ(Json(r).value("database", ""), "up") << instances[i].name;
    }
    auto db = devserver::Database::Open(postgres->Url(), 1);
    db->With([&](devserver::Connection& c) {
        EXPECT_EQ(c.Query("SELECT version FROM schema_migrations").Size(),
                  devserver::AllMigrations().size());
        EXPECT_EQ(c.Query("SELECT player_id FROM identities WHERE game_id = $1 AND kind = 'name' "
                          "AND subject = 'demo'",
                          {std::string(GAME)})
                      .Size(),
                  1u);
    });
    // The demo account that the three raced to create answers its password
    // on every service.
    for (size_t i = 0; i < instances.size(); ++i) {
        nlohmann::json body = {{"name", "demo"},  {"password", "demo-password"},
                               {"game_id", GAME}, {"public_key", KEY},
                               {"env", 2},        {"platform", 8}};
        auto r = Direct(i)->Post("/v1/auth/name", body.dump(), "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << instances[i].name << ": " << r->body;
    }
}

// Two first logins of one device through two services at once make one
// player, never an error.
TEST_F(ClusterTest, FirstLoginsOfOneDeviceOnEveryServiceAtOnceMakeOnePlayer) {
    StartCluster(3);
    if (IsSkipped() || HasFatalFailure())
        return;
    for (int round = 0; round < 5; ++round) {
        const std::string device = "racing-device-" + std::to_string(round);
        std::vector<std::string> tokens(instances.size() * 2);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < tokens.size(); ++t)
            threads.emplace_back([&, t] {
                auto client = Direct(t % instances.size());
                tokens[t] = DeviceLogin(*client, device);
            });
        for (auto& t : threads)
            t.join();
        for (const std::string& token : tokens)
            ASSERT_FALSE(token.empty()) << "a racing login failed in round " << round;
        auto db = devserver::Database::Open(postgres->Url(), 1);
        auto rows = db->With([&](devserver::Connection& c) {
            return c.Query(
                "SELECT COUNT(DISTINCT t.player_id) FROM tokens t JOIN identities i ON "
                "i.player_id = t.player_id WHERE i.subject = $1",
                {device});
        });
        EXPECT_EQ(rows.Int(0, 0), 1) << "round " << round;
    }
}

}  // namespace
}  // namespace clustertest
