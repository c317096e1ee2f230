// Start and stop of the cluster, and the HTTP helpers of its tests.
#include "ClusterFixture.h"
#include "tests/support/FreePort.h"

#include "HaproxyConfig.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace clustertest {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// The fixture needs this exact path: StartCluster tests that the file exists and StartBalancer
// runs it, and PATH is not searched.
const char* HAPROXY = "/usr/sbin/haproxy";

// Only the exact text "true" counts. With CI unset, or set to "1", a missing tool leads to a skip
// instead of a failure.
bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// The ids are the header's constants, so requests built by the helpers match this file. The extra
// brace level around the game, the board and the account makes each a one-element array; without
// it the json library would read the pairs as a plain object.
json Games() {
    return {{"games",
             {{{"game_id", GAME},
               {"public_key", KEY},
               {"leaderboards", {{{"id", BOARD}, {"name", "High scores"}}}},
               {"page", {{"report_interval_ms", 0}, {"channels", {"general"}}}},
               {"accounts", {{{"name", "demo"}, {"password", "demo-password"}}}}}}}};
}

}  // namespace

// ASSERT, FAIL and GTEST_SKIP return from this function only, not from the test that called it. A
// test must therefore check IsSkipped() and HasFatalFailure() before it touches the instances.
void ClusterTest::StartCluster(int count) {
    // mkdtemp writes the final name over the six X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qvcluster-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    std::string why;
    if (!fs::exists(HAPROXY))
        why = "haproxy is not installed";
    // An empty reason means that all is well so far. haproxy is checked first, so no database is
    // started for a test that will be skipped anyway.
    if (why.empty()) {
        postgres = testsupport::PostgresCluster::Start(why);
        // A null cluster without a reason would pass the check below and be dereferenced in
        // Launch, so it gets a reason here.
        if (!postgres && why.empty())
            why = "PostgreSQL did not start";
    }
    if (!why.empty()) {
        if (InCi())
            FAIL() << "PostgreSQL and haproxy are required in CI: " << why;
        GTEST_SKIP() << why;
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the first service is told to read it.
    std::ofstream(dir / "games.json") << Games().dump(2);
    instances.resize(static_cast<size_t>(count));
    // Every service starts at once, on an empty database: the start-up race
    // that the migrations and the demo accounts must survive.
    for (size_t i = 0; i < instances.size(); ++i) {
        instances[i].name = "s" + std::to_string(i + 1);
        ASSERT_TRUE(Launch(instances[i])) << instances[i].name << " did not start";
    }
    // Waiting needs its own loop: inside the one above it would hold back each service until the
    // one before was up. It also fills in the ports that StartBalancer writes into its
    // configuration.
    for (Instance& instance : instances)
        ASSERT_TRUE(WaitListening(instance))
            << instance.name << " did not come up; see " << (dir / (instance.name + ".err"));
    ASSERT_TRUE(StartBalancer(why)) << why;
}

// The name stays the same, so the new process gets the same data folder, access-log path and
// database as the old one. An index out of range throws from at().
bool ClusterTest::StartAgain(size_t i) {
    Instance& instance = instances.at(i);
    instance.process.reset();
    return Launch(instance) && WaitListening(instance);
}

// Needs games.json and a started database. True means only that the process is running; with port
// 0 the system picks the port, which stays unknown until WaitListening has read it.
bool ClusterTest::Launch(Instance& instance) {
    instance.accessLog = dir / (instance.name + ".access.log");
    instance.process = std::make_unique<ChildProcess>(
        std::vector<std::string>{QV_DEVSERVER_BINARY, "--host", "127.0.0.1", "--port", "0",
                                 "--data", (dir / instance.name).string(), "--games",
                                 (dir / "games.json").string(), "--database", postgres->Url(),
                                 "--threads", "16", "--instance", instance.name, "--access-log",
                                 instance.accessLog.string()},
        (dir / (instance.name + ".err")).string());
    return instance.process->Running();
}

bool ClusterTest::WaitListening(Instance& instance) {
    static const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+))");
    auto line = instance.process->WaitForLine(listening, 60s);
    if (!line)
        return false;
    instance.port = std::stoi((*line)[1]);
    instance.process->DrainOutput();
    return true;
}

// Another process can take the free port before haproxy binds it, so up to five attempts are made,
// each with a new port and a rewritten configuration.
bool ClusterTest::StartBalancer(std::string& why) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_balancerPort = testsupport::FreeLoopbackPort();
        std::vector<std::pair<std::string, int>> servers;
        for (const Instance& instance : instances)
            servers.emplace_back(instance.name, instance.port);
        std::ofstream(dir / "haproxy.cfg") << HaproxyConfig(m_balancerPort, servers);
        haproxy = std::make_unique<ChildProcess>(
            std::vector<std::string>{HAPROXY, "-db", "-f", (dir / "haproxy.cfg").string()},
            (dir / "haproxy.err").string());
        haproxy->DrainOutput();
        // Up once every service answers through it.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Counts 200 answers in a row: three services need six, which is two full rounds when all
        // are in rotation. One failure sets the count back to zero, so a service that is still
        // unreachable delays the start.
        int answered = 0;
        // Checking Running() ends the wait as soon as haproxy exits, for example on a taken port,
        // instead of using up the 20 seconds.
        while (haproxy->Running() && std::chrono::steady_clock::now() < deadline &&
               answered < static_cast<int>(instances.size()) * 2) {
            auto r = Balancer(2)->Get("/healthz");
            answered = r && r->status == 200 ? answered + 1 : 0;
            if (answered == 0)
                std::this_thread::sleep_for(50ms);
        }
        if (answered >= static_cast<int>(instances.size()) * 2)
            return true;
        haproxy.reset();
    }
    why = "haproxy did not come up; see " + (dir / "haproxy.err").string();
    return false;
}

// Stops things in reverse order of dependence: the balancer, then the services while their
// database is still there, then PostgreSQL. It also runs after a skip or a half-finished start,
// hence the checks for a null process and an empty dir.
void ClusterTest::TearDown() {
    haproxy.reset();
    for (Instance& instance : instances)
        if (instance.process)
            instance.process->Stop(SIGTERM, 10s);
    instances.clear();
    postgres.reset();
    // With an error code remove_all reports trouble here instead of throwing, so a folder that
    // cannot be removed does not fail the test.
    std::error_code ec;
    // Kept after a failure, for its logs.
    if (!dir.empty() && !HasFailure())
        fs::remove_all(dir, ec);
    else if (!dir.empty())
        std::cerr << "cluster files kept in " << dir << "\n";
}

std::unique_ptr<httplib::Client> ClusterTest::Balancer(int readSeconds) const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", m_balancerPort);
    client->set_connection_timeout(2);
    client->set_read_timeout(readSeconds);
    client->set_write_timeout(5);
    return client;
}

// The port is read when the client is made, so a client from before StartAgain still points at the
// old port.
std::unique_ptr<httplib::Client> ClusterTest::Direct(size_t i, int readSeconds) const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", instances.at(i).port);
    client->set_connection_timeout(2);
    client->set_read_timeout(readSeconds);
    client->set_write_timeout(5);
    return client;
}

// The query-string form of the env, platform, game and key that DeviceLogin sends as JSON. It has
// no leading "&"; Load adds that itself.
std::string ClusterTest::Ident() {
    return std::string("env=2&platform=8&game_id=") + GAME + "&public_key=" + KEY;
}

// No response and any status but 200 both give the empty string, so a caller has only the token to
// check.
std::string ClusterTest::DeviceLogin(httplib::Client& client, const std::string& device) {
    json body = {
        {"device_id", device}, {"env", 2}, {"game_id", GAME}, {"public_key", KEY}, {"platform", 8}};
    auto r = client.Post("/v1/auth/device", body.dump(), "application/json");
    if (!r || r->status != 200)
        return {};
    return Json(r).value("accessToken", "");
}

// A refused login gives two empty strings. The token is at the top level of the answer, the id
// inside its "player" object.
std::pair<std::string, std::string> ClusterTest::PageLogin(httplib::Client& client,
                                                           const std::string& device,
                                                           const std::string& name) {
    json body = {
        {"game_id", GAME}, {"public_key", KEY}, {"device_id", device}, {"display_name", name}};
    auto r = client.Post("/page/auth/guest", body.dump(), "application/json");
    if (!r || r->status != 200)
        return {};
    json answer = Json(r);
    return {answer.value("token", ""), answer["player"].value("quorvel_id", "")};
}

// The collection is fixed to "c", the same one Load reads, and the version travels in the
// data-version header, not in the body.
httplib::Result ClusterTest::Save(httplib::Client& client, const std::string& token,
                                  const std::string& key, const json& value,
                                  const std::string& version) {
    json body = {{"collection", "c"}, {"key", key}, {"value", value}, {"env", 2}, {"platform", 8}};
    return client.Post("/v1/saves",
                       {{"Authorization", "Bearer " + token}, {"data-version", version}},
                       body.dump(), "application/json");
}

// The key goes into the URL as it is, so tests must use keys that need no escaping, such as "k0".
httplib::Result ClusterTest::Load(httplib::Client& client, const std::string& token,
                                  const std::string& key) {
    return client.Get(("/v1/saves?collection=c&key=" + key + "&" + Ident()).c_str(),
                      {{"Authorization", "Bearer " + token}});
}

httplib::Result ClusterTest::PagePost(httplib::Client& client, const std::string& token,
                                      const std::string& path, const json& body) {
    return client.Post(path.c_str(), {{"Authorization", "Bearer " + token}}, body.dump(),
                       "application/json");
}

httplib::Result ClusterTest::PageGet(httplib::Client& client, const std::string& token,
                                     const std::string& path) {
    return client.Get(path.c_str(), {{"Authorization", "Bearer " + token}});
}

// Parsing with exceptions off yields a discarded value for bad input. That becomes null, the same
// result as for a request without a response.
json ClusterTest::Json(const httplib::Result& r) {
    if (!r)
        return nullptr;
    json body = json::parse(r->body, nullptr, false);
    return body.is_discarded() ? json(nullptr) : body;
}

}  // namespace clustertest
