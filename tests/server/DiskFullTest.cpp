// A database with no room to write, on SQLite held to a size it may take
// (no root needed to fill it): writes answer 507 with Retry-After and keep
// nothing, reads go on, /healthz says the database is full, and once room
// comes back the service writes again by itself and says so. Everything
// acknowledged is there after a restart.
#include <gtest/gtest.h>

#include <optional>

#include "ServiceFixture.h"

namespace testsupport {
namespace {

using nlohmann::json;

class DiskFull : public ::testing::Test, public ServiceFixture {
protected:
    void SetUp() override {
        StartService(Backend::Sqlite);
        RequireService(*this);
    }
    void TearDown() override { StopService(); }
    json Health() {
        auto r = Get("/healthz");
        return r && r->status == 200 ? json::parse(r->body) : json();
    }
};

TEST_F(DiskFull, WritesAnswer507WhileThereIsNoRoomAndTheServiceRecoversByItself) {
    const int64_t pages = service->Context().db.With(
        [](devserver::Connection& c) { return c.Query("PRAGMA page_count").Int(0, 0); });
    RestartWith([pages](devserver::Options& o) { o.limits.databaseMaxBytes = static_cast<size_t>(pages + 40) * 4096; });
    ASSERT_TRUE(failure.empty()) << failure;
    const std::string token = DeviceLogin("full-disk");
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(Health()["database"], "up");

    const std::string filler(8000, 'x');
    std::vector<std::string> kept;
    std::optional<httplib::Response> refused;
    for (int i = 0; i < 200 && !refused; ++i) {
        const std::string key = "k" + std::to_string(i);
        auto r = Save(token, "c", key, filler + key, "-1");
        ASSERT_TRUE(r);
        if (r->status == 200)
            kept.push_back(key);
        else
            refused = *r;
    }
    ASSERT_TRUE(refused) << "the database never filled";
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(refused->status, 507);
    EXPECT_EQ(refused->body, "InsufficientStorage");
    EXPECT_FALSE(refused->get_header_value("Retry-After").empty());
    const json full = Health();
    EXPECT_EQ(full["database"], "full") << full.dump();
    EXPECT_EQ(full["status"], "degraded");
    // Reads go on.
    auto first = BodyJson(Load(token, "c", kept.front()));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["value"], filler + kept.front());

    // Room comes back (the limit is lifted as freed disk would be): no
    // restart, no command; the refused write goes in when sent again.
    service->Context().db.SetMaxPages(0);
    const std::string again = "k" + std::to_string(kept.size());
    auto retried = Save(token, "c", again, filler + again, "-1");
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->status, 200) << retried->body;
    kept.push_back(again);
    EXPECT_EQ(Health()["database"], "up");

    RestartService();
    ASSERT_TRUE(failure.empty()) << failure;
    const json all = BodyJson(Load(token, "c"));
    ASSERT_EQ(all.size(), kept.size()) << "nothing acknowledged is lost, nothing refused is kept";
    for (const json& row : all) EXPECT_EQ(row["value"].get<std::string>().substr(0, filler.size()), filler);
}

// The health check finds out by itself, without a failed request: the
// room runs out while nobody writes.
TEST_F(DiskFull, TheHealthCheckSeesAFullDatabaseBeforeAnyRequestFails) {
    const int64_t pages = service->Context().db.With(
        [](devserver::Connection& c) { return c.Query("PRAGMA page_count").Int(0, 0); });
    service->Context().db.SetMaxPages(pages);
    EXPECT_EQ(Health()["database"], "full");
    service->Context().db.SetMaxPages(0);
    EXPECT_EQ(Health()["database"], "up");
}

}  // namespace
}  // namespace testsupport
