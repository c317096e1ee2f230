// The in-process service used by the server tests.
#include "ServiceFixture.h"

#include <cstdlib>

namespace testsupport {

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
    char pattern[] = "/tmp/qvserver-XXXXXX";
    dir = ::mkdtemp(pattern);
    devserver::Options options;
    options.port = 0;
    options.threads = threads;
    options.data = dir / "data";
    if (backend == Backend::Postgres) {
        cluster = PostgresCluster::Start(skipReason);
        if (!cluster)
            return;
        options.database = cluster->Url();
    }
    m_options = options;
    m_games = games;
    Launch();
}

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
    client = std::make_unique<httplib::Client>("127.0.0.1", service->Port());
    client->set_keep_alive(true);
    // Without it each POST waits for a delayed acknowledgement.
    client->set_tcp_nodelay(true);
}

void ServiceFixture::RestartService() {
    client.reset();
    if (service)
        service->Stop();
    service.reset();
    Launch();
}

void ServiceFixture::StopService() {
    client.reset();
    if (service)
        service->Stop();
    service.reset();
    cluster.reset();
    std::error_code ec;
    if (!dir.empty())
        std::filesystem::remove_all(dir, ec);
}

std::string ServiceFixture::Ident(const std::string& game, const std::string& key) {
    return "env=2&platform=8&game_id=" + game + "&public_key=" + key;
}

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

httplib::Result ServiceFixture::Save(const std::string& token, const std::string& collection,
                                     const std::string& key, const json& value,
                                     const std::string& version) {
    json body = {
        {"collection", collection}, {"key", key}, {"value", value}, {"env", 2}, {"platform", 8}};
    return Post("/v1/saves", body, token, {{"data-version", version}});
}

httplib::Result ServiceFixture::Load(const std::string& token, const std::string& collection,
                                     const std::string& key) {
    std::string path = "/v1/saves?collection=" + httplib::detail::encode_query_param(collection);
    if (!key.empty())
        path += "&key=" + httplib::detail::encode_query_param(key);
    return Get(path + "&" + Ident(), token);
}

void BackendTest::SetUp() {
    StartService(GetParam());
    RequireService(*this);
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

void RequireService(const ServiceFixture& fixture) {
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
    json body = json::parse(r->body, nullptr, false);
    return body.is_discarded() ? json(nullptr) : body;
}

}  // namespace testsupport
