// A real service process on a data folder of its own, on SQLite or on a
// throwaway PostgreSQL, that a test kills, turns the database of into what
// an older release left, and starts again to upgrade it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "PostgresCluster.h"
#include "server/db/Database.h"
#include "tests/support/ServiceProcess.h"

namespace testsupport {

// The page's calls a test of a service process makes.
class ProcessPage {
public:
    explicit ProcessPage(int port);
    nlohmann::json Post(const std::string& path, const nlohmann::json& body, const std::string& token = {});
    nlohmann::json Get(const std::string& path, const std::string& token);
    std::string Guest(const std::string& game, const std::string& key, const std::string& device);

private:
    httplib::Client m_client;
};

// The parameter: true on PostgreSQL.
class UpgradeTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override;
    void TearDown() override;

    // The games the service is started with (before the first Launch).
    void WriteGames(const nlohmann::json& games);
    // Starts the service on the test's data; port() is 0 when it did not come up.
    std::unique_ptr<ServiceProcess> Launch();
    // The service's database, opened while no service runs.
    std::unique_ptr<devserver::Database> OpenDatabase();
    bool OnPostgres() const { return GetParam(); }

    std::filesystem::path dir;
    std::unique_ptr<PostgresCluster> postgres;
};

std::string UpgradeBackendName(const ::testing::TestParamInfo<bool>& info);

}  // namespace testsupport
