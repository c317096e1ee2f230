// The in-process service used by the server tests.
#include "ServiceFixture.h"
#include "tests/support/FreePort.h"

#include <cstdlib>

#ifdef QV_SERVICES_BEHIND_BALANCER
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "HaproxyConfig.h"
#endif

namespace testsupport {

#ifdef QV_SERVICES_BEHIND_BALANCER
// Runs one or more services inside the test process and gives tests an HTTP client to reach them.
// StartService makes the temp folder, the options and, for PostgreSQL, the cluster, then Launch
// builds the service and client from the stored options and games, so a restart can repeat that
// step alone. In the balancer build, StartPeers puts further services on the same database and the
// client talks to haproxy instead. Startup problems are not thrown but left in `failure` or
// `skipReason`, which RequireService turns into a failed or skipped test.
struct BalancedPeers {
    std::vector<std::unique_ptr<devserver::Service>> services;
    // Declared after `services`, so it is destroyed before them and the balancer goes away ahead
    // of the services it forwards to.
    std::unique_ptr<clustertest::ChildProcess> haproxy;
    int port = 0;
};

namespace {

// More services of the same games on the same database, and haproxy in
// front of all of them; the port of haproxy, or 0.
int StartPeers(BalancedPeers& peers, devserver::Service& first, const devserver::Options& options,
               const nlohmann::json& games, const std::filesystem::path& dir, std::string& error) {
    std::vector<std::pair<std::string, int>> servers{{"s1", first.Port()}};
    // Starts at 1 because `first` already counts: with a value of 3, `first` is s1 and the loop
    // adds s2 and s3.
    for (int i = 1; i < QV_SERVICES_BEHIND_BALANCER; ++i) {
        // Each service needs a registry of its own, since Create takes it by move.
        auto registry = devserver::GameRegistry::FromJson(games, dir, error);
        if (!registry)
            return 0;
        auto service = devserver::Service::Create(options, std::move(*registry), error);
        if (!service || !service->Start(error))
            return 0;
        servers.emplace_back("s" + std::to_string(i + 1), service->Port());
        peers.services.push_back(std::move(service));
    }
    // The port is only known to be free when it is picked, and another process may take it before
    // haproxy binds it. Each attempt therefore picks a new port and rewrites the configuration.
    for (int attempt = 0; attempt < 5; ++attempt) {
        peers.port = testsupport::FreeLoopbackPort();
        std::ofstream cfg(dir / "haproxy.cfg");
        cfg << clustertest::HaproxyConfig(peers.port, servers);
        // Closed before haproxy starts, so that the whole text is on disk when it reads the file.
        cfg.close();
        // `-db` keeps haproxy in the foreground, so Running() follows the real process and not a
        // parent that has already exited.
        peers.haproxy = std::make_unique<clustertest::ChildProcess>(
            std::vector<std::string>{"/usr/sbin/haproxy", "-db", "-f",
                                     (dir / "haproxy.cfg").string()},
            (dir / "haproxy.err").string());
        peers.haproxy->DrainOutput();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        size_t answered = 0;
        // An early exit of haproxy ends the wait at once, and the next attempt need not sit out
        // the 20 seconds.
        while (peers.haproxy->Running() && std::chrono::steady_clock::now() < deadline &&
               answered < servers.size() * 2) {
            httplib::Client probe("127.0.0.1", peers.port);
            probe.set_connection_timeout(1);
            auto r = probe.Get("/healthz");
            // Successes must come in a row: with three servers six are needed, and a failure after
            // five starts again from 0.
            answered = r && r->status == 200 ? answered + 1 : 0;
            if (answered == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (answered >= servers.size() * 2)
            return peers.port;
    }
    error = "haproxy did not come up";
    return 0;
}

}  // namespace
#endif

using nlohmann::json;

void ServiceFixture::StartService(Backend backend) {
    const json games = {{"games",
                         {{{"game_id", GAME},
                           {"public_key", KEY},
                           {"leaderboards", {{{"id", "highscores"}, {"name", "High scores"}}}},
                           {"products",
                            {{{"base_id", "gems"},
                              {"item_id", "store.gems"},
                              {"name", "Gems"},
                              {"description", "Shiny"},
                              {"icon", "gem"},
                              {"price", 1.5}}}},
                           {"dictionaries", "dicts"},
                           {"portal_secret", PORTAL_SECRET},
                           {"accounts", {{{"name", "demo"}, {"password", "demo-password"}}}}},
                          {{"game_id", OTHER_GAME}, {"public_key", OTHER_KEY}}}}};
    StartService(backend, games, 4);
}

void ServiceFixture::StartService(Backend backend, const json& games, size_t threads) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/qvserver-XXXXXX";
    dir = ::mkdtemp(pattern);
    devserver::Options options;
    options.port = 0;
    options.threads = threads;
    options.data = dir / "data";
    if (backend == Backend::Postgres) {
        cluster = PostgresCluster::Start(skipReason);
        // Leaves `service` null and `failure` empty, the pair RequireService reads as PostgreSQL
        // missing.
        if (!cluster)
            return;
        options.database = cluster->Url();
    }
    m_options = options;
    m_games = games;
    Launch();
}

// Needs `dir`, `m_options` and `m_games` to be set. After a failure `service` is null and no new
// client has been made.
void ServiceFixture::Launch() {
    std::string error;
    auto registry = devserver::GameRegistry::FromJson(m_games, dir, error);
    if (!registry) {
        failure = error;
        return;
    }
    service = devserver::Service::Create(m_options, std::move(*registry), error);
    if (!service || !service->Start(error)) {
        failure = "service did not start: " + error;
        service.reset();
        return;
    }
    int port = service->Port();
#ifdef QV_SERVICES_BEHIND_BALANCER
    // `cluster` is set only for the PostgreSQL back end, whose database the peers share.
    if (cluster) {
        peers = std::make_shared<BalancedPeers>();
        port = StartPeers(*peers, *service, m_options, m_games, dir, error);
        if (port == 0) {
            failure = "cluster did not start: " + error;
            service.reset();
            return;
        }
    }
#endif
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(true);
    // Without it each POST waits for a delayed acknowledgement.
    client->set_tcp_nodelay(true);
}

// Goes from the outside in: client, balancer and peers, then the service. `dir` and `cluster`
// stay, as they hold the data. The port may differ afterwards, so Launch makes a new client.
void ServiceFixture::RestartService() {
    client.reset();
    peers.reset();
    if (service)
        service->Stop();
    service.reset();
    Launch();
}

void ServiceFixture::RestartWith(const std::function<void(devserver::Options&)>& change) {
    change(m_options);
    RestartService();
}

// Also works after a failed start, since empty members are skipped. The cluster goes only after
// the services using it, and the folder last; the error code keeps a failed removal from throwing
// during teardown.
void ServiceFixture::StopService() {
    client.reset();
    peers.reset();
    if (service)
        service->Stop();
    service.reset();
    cluster.reset();
    std::error_code ec;
    if (!dir.empty())
        std::filesystem::remove_all(dir, ec);
}

// The fixture's own service comes first, then the peers. The haproxy port is not among them, and
// the list is empty when nothing runs.
std::vector<int> ServiceFixture::ServicePorts() const {
    std::vector<int> ports;
    if (service)
        ports.push_back(service->Port());
#ifdef QV_SERVICES_BEHIND_BALANCER
    if (peers)
        for (const auto& peer : peers->services)
            ports.push_back(peer->Port());
#endif
    return ports;
}

// The values are inserted unescaped, so they must already be fit for a query string.
std::string ServiceFixture::Ident(const std::string& game, const std::string& key) {
    return "env=2&platform=8&game_id=" + game + "&public_key=" + key;
}

// Gives an empty string when the login fails; Post and Get then send no Authorization header, so
// later calls go out as anonymous.
std::string ServiceFixture::DeviceLogin(const std::string& deviceId, const std::string& game,
                                        const std::string& key) {
    auto r = Post("/v1/auth/device", {{"device_id", deviceId},
                                      {"env", 2},
                                      {"game_id", game},
                                      {"public_key", key},
                                      {"platform", 8}});
    if (!r || r->status != 200)
        return {};
    return BodyJson(r).value("accessToken", "");
}

httplib::Result ServiceFixture::Post(const std::string& path, const json& body,
                                     const std::string& token, const httplib::Headers& extra) {
    httplib::Headers headers = extra;
    // Headers is a multimap, so this adds to an Authorization entry in `extra` and does not
    // replace it.
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    return client->Post(path.c_str(), headers, body.dump(), "application/json");
}

httplib::Result ServiceFixture::Get(const std::string& path, const std::string& token) {
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    return client->Get(path.c_str(), headers);
}

// The version travels in the `data-version` header, not in the body.
httplib::Result ServiceFixture::Save(const std::string& token, const std::string& collection,
                                     const std::string& key, const json& value,
                                     const std::string& version) {
    json body = {
        {"collection", collection}, {"key", key}, {"value", value}, {"env", 2}, {"platform", 8}};
    return Post("/v1/saves", body, token, {{"data-version", version}});
}

httplib::Result ServiceFixture::Load(const std::string& token, const std::string& collection,
                                     const std::string& key) {
    // Encoding keeps a name in one parameter: collection "a&b" with key "k1" becomes
    // `collection=a%26b&key=k1`.
    std::string path = "/v1/saves?collection=" + httplib::detail::encode_query_param(collection);
    if (!key.empty())
        path += "&key=" + httplib::detail::encode_query_param(key);
    return Get(path + "&" + Ident(), token);
}

void BackendTest::SetUp() {
    StartService(GetParam());
    // FAIL and GTEST_SKIP only return from RequireService, so this stays the last step; googletest
    // then leaves out the test body but still runs TearDown.
    RequireService(*this);
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
#ifdef QV_SERVICES_BEHIND_BALANCER
    return "PostgresBehindBalancer";
#endif
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

void RequireService(const ServiceFixture& fixture) {
    // Checked before `service`, because a failed launch also leaves that null and would otherwise
    // pass for a skip.
    if (!fixture.failure.empty())
        FAIL() << fixture.failure;
    if (!fixture.service) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "PostgreSQL is required in CI: " << fixture.skipReason;
        GTEST_SKIP() << fixture.skipReason;
    }
}

json BodyJson(const httplib::Result& r) {
    if (!r)
        return nullptr;
    // With exceptions off, bad input yields a discarded value, which is turned into plain null
    // below.
    json body = json::parse(r->body, nullptr, false);
    return body.is_discarded() ? json(nullptr) : body;
}

}  // namespace testsupport
