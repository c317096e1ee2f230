// Runs the reference service in-process on 127.0.0.1 with a test game, on
// SQLite or on a throwaway PostgreSQL cluster, plus small HTTP helpers.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "PostgresCluster.h"
#include "server/Service.h"

namespace testsupport {

enum class Backend { Sqlite, Postgres };

// The back ends the parameterised cases run on. The cluster tests build the
// same cases with QV_SERVICES_BEHIND_BALANCER: then PostgreSQL only, with
// that many services on it behind haproxy, and the fixture's client talks
// to haproxy.
#ifdef QV_SERVICES_BEHIND_BALANCER
inline constexpr Backend TEST_BACKENDS[] = {Backend::Postgres};
inline constexpr bool TEST_ON_POSTGRES[] = {true};
#else
inline constexpr Backend TEST_BACKENDS[] = {Backend::Sqlite, Backend::Postgres};
inline constexpr bool TEST_ON_POSTGRES[] = {false, true};
#endif

struct BalancedPeers;

inline constexpr const char* GAME = "test-game";
inline constexpr const char* KEY = "test-game-key";
inline constexpr const char* OTHER_GAME = "other-game";
inline constexpr const char* OTHER_KEY = "other-game-key";
inline constexpr const char* PORTAL_SECRET = "portal-secret-for-tests";

/// The status of an answer, -1 when none came.
inline int Status(const httplib::Result& r) {
    return r ? r->status : -1;
}

class ServiceFixture {
public:
    // Starts the service with the test games; on failure `skipReason`/`failure` say why.
    void StartService(Backend backend);
    // The same with other games and worker threads.
    void StartService(Backend backend, const nlohmann::json& games, size_t threads);
    void StopService();
    // Stops the service and starts a new one on the same data (the same
    // folder or database), as a quit and a new start of the program do.
    void RestartService();
    // The same, with `change` made to the service's options first (and kept
    // for later restarts).
    void RestartWith(const std::function<void(devserver::Options&)>& change);

    // The port of each service on the test's database (more than one in
    // the cluster build), to reach them one by one.
    std::vector<int> ServicePorts() const;

    // The query text a client adds to every GET for the test game.
    static std::string Ident(const std::string& game = GAME, const std::string& key = KEY);
    // A device login of the test game; the access token.
    std::string DeviceLogin(const std::string& deviceId, const std::string& game = GAME,
                            const std::string& key = KEY);
    httplib::Result Post(const std::string& path, const nlohmann::json& body,
                         const std::string& token = {}, const httplib::Headers& extra = {});
    httplib::Result Get(const std::string& path, const std::string& token = {});
    // POST /v1/saves as the client sends it.
    httplib::Result Save(const std::string& token, const std::string& collection,
                         const std::string& key, const nlohmann::json& value,
                         const std::string& version);
    // GET /v1/saves; `key` empty loads the whole collection.
    httplib::Result Load(const std::string& token, const std::string& collection,
                         const std::string& key = {});

    std::filesystem::path dir;  // private temp folder (data, dictionaries)
    std::unique_ptr<PostgresCluster> cluster;
    std::unique_ptr<devserver::Service> service;
    // The other services and the balancer, in the cluster build.
    std::shared_ptr<BalancedPeers> peers;
    std::unique_ptr<httplib::Client> client;
    std::string skipReason;
    std::string failure;

private:
    void Launch();
    devserver::Options m_options;
    nlohmann::json m_games;
};

// Parameterised over both back ends; PostgreSQL missing is a skip, or a
// failure when CI=true.
class BackendTest : public ::testing::TestWithParam<Backend>, public ServiceFixture {
protected:
    void SetUp() override;
    void TearDown() override { StopService(); }
};

std::string BackendName(const ::testing::TestParamInfo<Backend>& info);

// For a SetUp after StartService: fails the case when the service did not
// start, skips it when PostgreSQL is missing (a failure when CI=true).
void RequireService(const ServiceFixture& fixture);

// Body as JSON, or null JSON when it does not parse.
nlohmann::json BodyJson(const httplib::Result& r);

}  // namespace testsupport
