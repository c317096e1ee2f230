// PostgreSQL connections that the server dropped are opened again: at most
// one request per pooled connection fails, with 503 (try again) rather
// than 500, and the service carries on.
#include <chrono>
#include <thread>

#include "ServiceFixture.h"

namespace testsupport {
namespace {

using PostgresOnly = BackendTest;

TEST_P(PostgresOnly, DroppedConnectionsAreReopened) {
    const std::string token = DeviceLogin("dev-1");
    ASSERT_FALSE(token.empty());
    ASSERT_EQ(Save(token, "c", "k", "kept", "-1")->status, 200);

    auto admin = devserver::Database::Open(cluster->Url(), 1);
    auto killed = admin->With([](devserver::Connection& c) {
        return c.Query(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
            "WHERE pid <> pg_backend_pid() AND backend_type = 'client backend'");
    });
    ASSERT_GE(killed.Size(), 1u);

    int failures = 0;
    std::vector<int> statuses;
    for (int i = 0; i < 12; ++i) {
        auto r = Load(token, "c", "k");
        ASSERT_TRUE(r);
        statuses.push_back(r->status);
        if (r->status != 200) {
            ++failures;
            EXPECT_EQ(r->status, 503);
        } else {
            EXPECT_EQ(BodyJson(r)[0]["value"], "kept");
        }
    }
    EXPECT_LE(failures, 4);  // the fixture's pool holds four connections
    for (size_t i = statuses.size() - 4; i < statuses.size(); ++i) {
        EXPECT_EQ(statuses[i], 200);
    }
    EXPECT_EQ(Save(token, "c", "k", "again", "-1")->status, 200);
}

TEST_P(PostgresOnly, HealthSaysDownOnceTheDatabaseStopsAndUpOnceItIsBack) {
    // Health checks share one probe whose answer holds for a moment: never
    // longer than that may a stopped database read as up.
    auto health = [this] {
        auto r = Get("/healthz");
        return r ? std::to_string(r->status) + " " + r->body : std::string("no answer");
    };
    EXPECT_EQ(health(), R"(200 {"status":"ok","database":"up","leaderboards":"caught_up"})");
    ASSERT_TRUE(cluster->Stop());
    std::this_thread::sleep_for(devserver::Database::HEALTH_VALID + std::chrono::milliseconds(20));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(health(), R"(503 {"status":"unavailable","database":"down","leaderboards":"caught_up"})");
    ASSERT_TRUE(cluster->StartAgain());
    std::string last;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((last = health()).rfind("200 ", 0) != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(last, R"(200 {"status":"ok","database":"up","leaderboards":"caught_up"})");
}

INSTANTIATE_TEST_SUITE_P(Backends, PostgresOnly, ::testing::Values(Backend::Postgres), BackendName);

}  // namespace
}  // namespace testsupport
