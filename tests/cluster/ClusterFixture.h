// Several service processes on one throwaway PostgreSQL behind a real
// haproxy with round-robin balancing and /healthz checks, for one test.
// Missing PostgreSQL or haproxy is a skip, or a failure when CI=true.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PostgresCluster.h"

namespace clustertest {

inline constexpr const char* GAME = "cluster-game";
inline constexpr const char* KEY = "cluster-game-key";
inline constexpr const char* BOARD = "highscores";

struct Instance {
    std::string name;  // s1, s2, ...
    int port = 0;
    std::filesystem::path accessLog;
    std::unique_ptr<ChildProcess> process;
};

class ClusterTest : public ::testing::Test {
protected:
    // Starts the cluster with `instances` services, all at the same moment.
    void StartCluster(int instances);
    void SetUp() override {}
    void TearDown() override;

    int BalancerPort() const { return m_balancerPort; }
    // Starts instance `i` again (after it was stopped) on a new port, which
    // Direct(i) then uses; the balancer keeps the old one.
    bool StartAgain(size_t i);

    // A client of the balancer (or of one instance) that opens a connection
    // per request, so that round robin spreads them; reads wait `readSeconds`.
    std::unique_ptr<httplib::Client> Balancer(int readSeconds = 5) const;
    std::unique_ptr<httplib::Client> Direct(size_t i, int readSeconds = 5) const;

    static std::string Ident();
    // A device login through `client`: the backend access token, or "".
    static std::string DeviceLogin(httplib::Client& client, const std::string& device);
    // A guest page session: the page token and the player's quorvel id.
    static std::pair<std::string, std::string> PageLogin(httplib::Client& client,
                                                         const std::string& device,
                                                         const std::string& name);
    static httplib::Result Save(httplib::Client& client, const std::string& token,
                                const std::string& key, const nlohmann::json& value,
                                const std::string& version);
    static httplib::Result Load(httplib::Client& client, const std::string& token,
                                const std::string& key);
    static httplib::Result PagePost(httplib::Client& client, const std::string& token,
                                    const std::string& path, const nlohmann::json& body);
    static httplib::Result PageGet(httplib::Client& client, const std::string& token,
                                   const std::string& path);
    static nlohmann::json Json(const httplib::Result& r);

    std::filesystem::path dir;
    std::unique_ptr<testsupport::PostgresCluster> postgres;
    std::vector<Instance> instances;
    std::unique_ptr<ChildProcess> haproxy;

private:
    bool Launch(Instance& instance);
    bool WaitListening(Instance& instance);
    bool StartBalancer(std::string& why);

    int m_balancerPort = 0;
};

}  // namespace clustertest
