// Throughput and p99 latency of the reference service on loopback with two
// client threads (device logins, saves, loads on SQLite), each beside a
// bare HTTP handler with the same server settings that answers a fixed 200:
// the HTTP layer's own limit, measured in the same run.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "bench/support/BenchService.h"
#include "bench/support/LoopbackLoad.h"

namespace {

using benchsupport::Drive;
using benchsupport::NewClient;
using nlohmann::json;

constexpr const char* GAME = "bench-game";
constexpr const char* KEY = "bench-key";
constexpr int CLIENT_THREADS = 2;

std::unique_ptr<benchsupport::BenchService> g_service;
benchsupport::BareServer g_bare;

const std::string IDENT = std::string("env=2&platform=8&game_id=") + GAME + "&public_key=" + KEY;
const std::string SAVE_BODY = json{
    {"collection", "profile"},
    {"key", "slot"},
    {"value", {{"level", 12}, {"coins", 3400}, {"name", "bench"}}},
    {"env", 2},
    {"platform", 8}}.dump();

std::string Login(httplib::Client& client, const std::string& device) {
    json body = {
        {"device_id", device}, {"env", 2}, {"game_id", GAME}, {"public_key", KEY}, {"platform", 8}};
    auto r = client.Post("/v1/auth/device", body.dump(), "application/json");
    if (!r || r->status != 200)
        return {};
    return json::parse(r->body).value("accessToken", "");
}

void BareGet(benchmark::State& state) {
    auto client = NewClient(g_bare.Port());
    Drive(state, "bare GET", [&](int64_t) {
        auto r = client->Get(("/bare?collection=profile&key=slot&" + IDENT).c_str(),
                             {{"Authorization", "Bearer 0123456789abcdef"}});
        return r ? r->status : -1;
    });
}

void BarePost(benchmark::State& state) {
    auto client = NewClient(g_bare.Port());
    Drive(state, "bare POST", [&](int64_t) {
        auto r = client->Post(
            "/bare", {{"Authorization", "Bearer 0123456789abcdef"}, {"data-version", "-1"}},
            SAVE_BODY, "application/json");
        return r ? r->status : -1;
    });
}

void DeviceLogin(benchmark::State& state) {
    auto client = NewClient(g_service->Port());
    const std::string prefix = "device-" + std::to_string(state.thread_index()) + "-";
    Drive(state, "device login", [&](int64_t i) {
        json body = {{"device_id", prefix + std::to_string(i % 500)},
                     {"env", 2},
                     {"game_id", GAME},
                     {"public_key", KEY},
                     {"platform", 8}};
        auto r = client->Post("/v1/auth/device", body.dump(), "application/json");
        return r ? r->status : -1;
    });
}

void Save(benchmark::State& state) {
    auto client = NewClient(g_service->Port());
    const std::string token = Login(*client, "saver-" + std::to_string(state.thread_index()));
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}, {"data-version", "-1"}};
    Drive(state, "save", [&](int64_t) {
        auto r = client->Post("/v1/saves", headers, SAVE_BODY, "application/json");
        return r ? r->status : -1;
    });
}

void Load(benchmark::State& state) {
    auto client = NewClient(g_service->Port());
    const std::string token = Login(*client, "loader-" + std::to_string(state.thread_index()));
    client->Post("/v1/saves", {{"Authorization", "Bearer " + token}, {"data-version", "-1"}},
                 SAVE_BODY, "application/json");
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    const std::string path = "/v1/saves?collection=profile&key=slot&" + IDENT;
    Drive(state, "load", [&](int64_t) {
        auto r = client->Get(path.c_str(), headers);
        return r ? r->status : -1;
    });
}

}  // namespace

int main(int argc, char** argv) {
    const json games = {{"games", {{{"game_id", GAME}, {"public_key", KEY}}}}};
    g_service = benchsupport::BenchService::Start("qvbench", games);
    if (!g_service)
        return 1;
    g_bare.Start(g_service->Threads(), "/bare", "/bare", R"({"version":1})");

    benchsupport::RegisterOnThreads({{"bare_get", BareGet},
                                     {"bare_post", BarePost},
                                     {"device_login", DeviceLogin},
                                     {"save", Save},
                                     {"load", Load}},
                                    CLIENT_THREADS);

    benchmark::Initialize(&argc, argv);
    benchsupport::RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\ndevserver on %s, %d client threads on loopback\n", g_service->DatabaseName(),
                CLIENT_THREADS);
    benchsupport::PrintFigures(reporter, 14, 12,
                               {{"bare GET", "bare_get"},
                                {"bare POST", "bare_post"},
                                {"device login", "device_login", "bare_post"},
                                {"save", "save", "bare_post", ">= 0.30"},
                                {"load", "load", "bare_get", ">= 0.50"}});

    g_bare.Stop();
    g_service.reset();
    return 0;
}
