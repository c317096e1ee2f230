// The service process, its data folder and its database for upgrade tests.
#include "UpgradeFixture.h"

#include <stdlib.h>

#include <fstream>

namespace testsupport {

using nlohmann::json;

ProcessPage::ProcessPage(int port) : m_client("127.0.0.1", port) {
    m_client.set_connection_timeout(5);
    // Both limits are in seconds, so a service that accepts the connection but stays silent ends
    // the call instead of hanging the test.
    m_client.set_read_timeout(10);
}

// A missing answer or a status other than 200 marks the test failed but lets it run on: the caller
// then gets null for no answer, or a discarded value for a body that is not JSON.
json ProcessPage::Post(const std::string& path, const json& body, const std::string& token) {
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    auto r = m_client.Post(path, headers, body.dump(), "application/json");
    EXPECT_TRUE(r && r->status == 200) << path << (r ? " " + r->body : std::string());
    return r ? json::parse(r->body, nullptr, false) : json();
}

json ProcessPage::Get(const std::string& path, const std::string& token) {
    auto r = m_client.Get(path, {{"Authorization", "Bearer " + token}});
    EXPECT_TRUE(r && r->status == 200) << path;
    return r ? json::parse(r->body, nullptr, false) : json();
}

std::string ProcessPage::Guest(const std::string& game, const std::string& key, const std::string& device) {
    return Post("/page/auth/guest",
                {{"game_id", game}, {"public_key", key}, {"device_id", device}, {"display_name", device}})
        .value("token", "");
}

void UpgradeTest::SetUp() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/qvupgrade-XXXXXX";
    dir = ::mkdtemp(pattern);
    if (!OnPostgres())
        return;
    std::string why;
    postgres = PostgresCluster::Start(why);
    if (!postgres) {
        // FAIL returns from SetUp, so the skip below is reached only outside CI.
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "PostgreSQL is required in CI: " << why;
        GTEST_SKIP() << why;
    }
}

void UpgradeTest::TearDown() {
    postgres.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// The temporary stream closes at the end of the statement, so the file is complete before Launch
// passes its path on.
void UpgradeTest::WriteGames(const json& games) { std::ofstream(dir / "games.json") << games.dump(); }

// Each call passes the same folder and database, so a second launch meets what the first one left.
std::unique_ptr<ServiceProcess> UpgradeTest::Launch() {
    std::vector<std::string> args{"--data", (dir / "data").string(), "--games", (dir / "games.json").string()};
    if (postgres) {
        args.push_back("--database");
        args.push_back(postgres->Url());
    }
    return std::make_unique<ServiceProcess>(QV_DEVSERVER_BINARY, args);
}

std::unique_ptr<devserver::Database> UpgradeTest::OpenDatabase() {
    return devserver::Database::Open(postgres ? postgres->Url() : (dir / "data" / "devserver.sqlite3").string(),
                                     1);
}

std::string UpgradeBackendName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Postgres" : "Sqlite";
}

// Each test runs twice, as Backends/UpgradeTest.Name/Sqlite and .../Postgres.
INSTANTIATE_TEST_SUITE_P(Backends, UpgradeTest, ::testing::Values(false, true), UpgradeBackendName);

}  // namespace testsupport
