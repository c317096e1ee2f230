// Throughput and p99 latency of the reference service on loopback with two
// client threads (device logins, saves, loads on SQLite), each beside a
// bare HTTP handler with the same server settings that answers a fixed 200:
// the HTTP layer's own limit, measured in the same run.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/Service.h"
#include "server/http/Http.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* GAME = "bench-game";
constexpr const char* KEY = "bench-key";
constexpr int CLIENT_THREADS = 2;

std::unique_ptr<devserver::Service> g_service;
httplib::Server g_bare;
std::thread g_bareThread;
int g_barePort = 0;

std::mutex g_latencyMutex;
std::map<std::string, std::vector<double>> g_latencies;  // microseconds, per benchmark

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

// Runs `request` once per iteration, timing each call, and fails the run on
// the first answer that is not 200.
template <typename F>
void Drive(benchmark::State& state, const std::string& name, F&& request) {
    if (state.thread_index() == 0) {
        std::lock_guard lock(g_latencyMutex);
        g_latencies[name].clear();
    }
    std::vector<double> latencies;
    latencies.reserve(1 << 16);
    int64_t i = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const int status = request(i++);
        latencies.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (status != 200) {
            state.SkipWithError(("status " + std::to_string(status)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    std::lock_guard lock(g_latencyMutex);
    auto& all = g_latencies[name];
    all.insert(all.end(), latencies.begin(), latencies.end());
}

std::unique_ptr<httplib::Client> NewClient(int port) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    return client;
}

void BareGet(benchmark::State& state) {
    auto client = NewClient(g_barePort);
    Drive(state, "bare GET", [&](int64_t) {
        auto r = client->Get(("/bare?collection=profile&key=slot&" + IDENT).c_str(),
                             {{"Authorization", "Bearer 0123456789abcdef"}});
        return r ? r->status : -1;
    });
}

void BarePost(benchmark::State& state) {
    auto client = NewClient(g_barePort);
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

// Keeps every run's rate so that the summary can put the figures side by side.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            // With repetitions, the median is the figure: these machines are shared.
            const bool figure = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median"
                                                                  : !rates.count(run.run_name.function_name);
            if (it != run.counters.end() && !run.error_occurred && figure)
                rates[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

double P99(const std::string& name) {
    std::lock_guard lock(g_latencyMutex);
    auto values = g_latencies[name];
    if (values.empty())
        return 0;
    auto nth = values.begin() + static_cast<std::ptrdiff_t>(values.size() * 99 / 100);
    std::nth_element(values.begin(), nth, values.end());
    return *nth / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/qvbench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    devserver::Options options;
    options.port = 0;
    options.data = dir;
    // QUORVEL_BENCH_DATABASE=postgresql://... measures PostgreSQL instead.
    if (const char* url = std::getenv("QUORVEL_BENCH_DATABASE"); url && *url)
        options.database = url;
    const json games = {{"games", {{{"game_id", GAME}, {"public_key", KEY}}}}};
    std::string error;
    auto registry = devserver::GameRegistry::FromJson(games, dir, error);
    g_service = devserver::Service::Create(options, std::move(*registry), error);
    if (!g_service || !g_service->Start(error)) {
        std::fprintf(stderr, "service did not start: %s\n", error.c_str());
        return 1;
    }
    devserver::http::ConfigureServer(g_bare, options.threads);
    auto fixed = [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"version":1})", "application/json");
    };
    g_bare.Get("/bare", fixed);
    g_bare.Post("/bare", fixed);
    g_barePort = g_bare.bind_to_any_port("127.0.0.1");
    g_bareThread = std::thread([] { g_bare.listen_after_bind(); });
    while (!g_bare.is_running())
        std::this_thread::yield();

    const std::vector<std::pair<const char*, void (*)(benchmark::State&)>> benches = {
        {"bare_get", BareGet},
        {"bare_post", BarePost},
        {"device_login", DeviceLogin},
        {"save", Save},
        {"load", Load}};
    for (const auto& [name, fn] : benches)
        benchmark::RegisterBenchmark(name, fn)
            ->Threads(CLIENT_THREADS)
            ->UseRealTime()
            ->MinTime(1.0);

    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto rate = [&](const char* name) {
        return reporter.rates.count(name) ? reporter.rates[name] : 0.0;
    };
    auto ratio = [&](const char* name, const char* base) {
        return rate(base) > 0 ? rate(name) / rate(base) : 0.0;
    };
    std::printf("\ndevserver on %s, %d client threads on loopback\n",
                options.database.empty() ? "SQLite" : "PostgreSQL", CLIENT_THREADS);
    std::printf("%-14s %12s %10s %12s %8s\n", "", "requests/s", "p99 ms", "vs bare", "target");
    std::printf("%-14s %12.0f %10.3f %12s %8s\n", "bare GET", rate("bare_get"), P99("bare GET"),
                "1.00", "");
    std::printf("%-14s %12.0f %10.3f %12s %8s\n", "bare POST", rate("bare_post"), P99("bare POST"),
                "1.00", "");
    std::printf("%-14s %12.0f %10.3f %12.2f %8s\n", "device login", rate("device_login"),
                P99("device login"), ratio("device_login", "bare_post"), "");
    std::printf("%-14s %12.0f %10.3f %12.2f %8s\n", "save", rate("save"), P99("save"),
                ratio("save", "bare_post"), ">= 0.30");
    std::printf("%-14s %12.0f %10.3f %12.2f %8s\n", "load", rate("load"), P99("load"),
                ratio("load", "bare_get"), ">= 0.50");

    g_bare.stop();
    g_bareThread.join();
    g_service->Stop();
    g_service.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
