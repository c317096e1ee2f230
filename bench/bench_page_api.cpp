// Score reports and leaderboard reads of the page's social API per second,
// on loopback with two client threads, each beside a bare HTTP handler with
// the same server settings that answers a fixed 200, measured in the same
// run. Targets: reports at least 30 % of the bare POST, reads 50 % of the bare GET.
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
constexpr int FIELD = 200;  // players already on the board

std::unique_ptr<devserver::Service> g_service;
httplib::Server g_bare;
std::thread g_bareThread;
int g_barePort = 0;
std::mutex g_latencyMutex;
std::map<std::string, std::vector<double>> g_latencies;

std::unique_ptr<httplib::Client> NewClient(int port) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    return client;
}

std::string Guest(httplib::Client& client, const std::string& device) {
    json body = {{"game_id", GAME}, {"public_key", KEY}, {"device_id", device}, {"display_name", device}};
    auto r = client.Post("/page/auth/guest", body.dump(), "application/json");
    if (!r || r->status != 200) return {};
    return json::parse(r->body).value("token", "");
}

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
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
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

void BareGet(benchmark::State& state) {
    auto client = NewClient(g_barePort);
    Drive(state, "bare GET", [&](int64_t) {
        auto r = client->Get("/page/leaderboards/highscores", {{"Authorization", "Bearer 0123456789abcdef"}});
        return r ? r->status : -1;
    });
}

void BarePost(benchmark::State& state) {
    auto client = NewClient(g_barePort);
    Drive(state, "bare POST", [&](int64_t i) {
        json body = {{"leaderboard_id", "highscores"}, {"score", std::to_string(i)}, {"report_key", std::to_string(i)}};
        auto r = client->Post("/page/leaderboards/report", {{"Authorization", "Bearer 0123456789abcdef"}}, body.dump(),
                              "application/json");
        return r ? r->status : -1;
    });
}

void ScoreReport(benchmark::State& state) {
    auto client = NewClient(g_service->Port());
    const std::string device = "reporter-" + std::to_string(state.thread_index());
    const httplib::Headers headers = {{"Authorization", "Bearer " + Guest(*client, device)}};
    Drive(state, "score report", [&](int64_t i) {
        // Every report new (its own key), as the game's reports are.
        json body = {{"leaderboard_id", "highscores"},
                     {"score", std::to_string(1000 + i % 5000)},
                     {"custom_data", ""},
                     {"report_key", device + "|" + std::to_string(i)}};
        auto r = client->Post("/page/leaderboards/report", headers, body.dump(), "application/json");
        return r ? r->status : -1;
    });
}

void LeaderboardRead(benchmark::State& state) {
    auto client = NewClient(g_service->Port());
    const httplib::Headers headers = {
        {"Authorization", "Bearer " + Guest(*client, "player-" + std::to_string(state.thread_index() * 7))}};
    Drive(state, "leaderboard read", [&](int64_t) {
        auto r = client->Get("/page/leaderboards/highscores", headers);
        return r ? r->status : -1;
    });
}

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end() && !run.error_occurred) rates[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

double P99(const std::string& name) {
    std::lock_guard lock(g_latencyMutex);
    auto values = g_latencies[name];
    if (values.empty()) return 0;
    auto nth = values.begin() + static_cast<std::ptrdiff_t>(values.size() * 99 / 100);
    std::nth_element(values.begin(), nth, values.end());
    return *nth / 1000.0;
}

// A board of FIELD players, some of them friends of the readers.
void Seed() {
    auto client = NewClient(g_service->Port());
    std::vector<std::string> tokens;
    for (int p = 0; p < FIELD; ++p) {
        tokens.push_back(Guest(*client, "player-" + std::to_string(p)));
        json body = {{"leaderboard_id", "highscores"}, {"score", std::to_string((p * 7919) % 100000)}};
        client->Post("/page/leaderboards/report", {{"Authorization", "Bearer " + tokens.back()}}, body.dump(),
                     "application/json");
    }
    auto idOf = [&](const std::string& token) {
        auto r = client->Get("/page/me", {{"Authorization", "Bearer " + token}});
        return json::parse(r->body).value("quorvel_id", "");
    };
    for (int reader : {0, 7})
        for (int f = 1; f <= 10; ++f) {
            const std::string other = idOf(tokens[reader + f * 3]);
            const std::string me = idOf(tokens[reader]);
            client->Post("/page/friends/add", {{"Authorization", "Bearer " + tokens[reader]}},
                         json{{"friend_id", other}}.dump(), "application/json");
            client->Post("/page/friends/add", {{"Authorization", "Bearer " + tokens[reader + f * 3]}},
                         json{{"friend_id", me}}.dump(), "application/json");
        }
}

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/qvbench-page-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    devserver::Options options;
    options.port = 0;
    options.data = dir;
    if (const char* url = std::getenv("QUORVEL_BENCH_DATABASE"); url && *url) options.database = url;
    // The throttle is off: the benchmark measures the work of a report.
    const json games = {{"games",
                         {{{"game_id", GAME},
                           {"public_key", KEY},
                           {"leaderboards", {{{"id", "highscores"}, {"name", "High scores"}}}},
                           {"page", {{"report_interval_ms", 0}}}}}}};
    std::string error;
    auto registry = devserver::GameRegistry::FromJson(games, dir, error);
    g_service = devserver::Service::Create(options, std::move(*registry), error);
    if (!g_service || !g_service->Start(error)) {
        std::fprintf(stderr, "service did not start: %s\n", error.c_str());
        return 1;
    }
    Seed();
    devserver::http::ConfigureServer(g_bare, options.threads);
    auto fixed = [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"new_best":true,"rank":1,"score":1})", "application/json");
    };
    g_bare.Get("/page/leaderboards/highscores", fixed);
    g_bare.Post("/page/leaderboards/report", fixed);
    g_barePort = g_bare.bind_to_any_port("127.0.0.1");
    g_bareThread = std::thread([] { g_bare.listen_after_bind(); });
    while (!g_bare.is_running()) std::this_thread::yield();

    const std::vector<std::pair<const char*, void (*)(benchmark::State&)>> benches = {
        {"bare_get", BareGet}, {"bare_post", BarePost}, {"score_report", ScoreReport}, {"leaderboard_read", LeaderboardRead}};
    for (const auto& [name, fn] : benches)
        benchmark::RegisterBenchmark(name, fn)->Threads(CLIENT_THREADS)->UseRealTime()->MinTime(1.0);

    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto rate = [&](const char* name) { return reporter.rates.count(name) ? reporter.rates[name] : 0.0; };
    auto ratio = [&](const char* name, const char* base) { return rate(base) > 0 ? rate(name) / rate(base) : 0.0; };
    std::printf("\npage API on %s, %d client threads on loopback, %d players on the board\n",
                options.database.empty() ? "SQLite" : "PostgreSQL", CLIENT_THREADS, FIELD);
    std::printf("%-18s %12s %10s %10s %8s\n", "", "requests/s", "p99 ms", "vs bare", "target");
    std::printf("%-18s %12.0f %10.3f %10s %8s\n", "bare GET", rate("bare_get"), P99("bare GET"), "1.00", "");
    std::printf("%-18s %12.0f %10.3f %10s %8s\n", "bare POST", rate("bare_post"), P99("bare POST"), "1.00", "");
    std::printf("%-18s %12.0f %10.3f %10.2f %8s\n", "score report", rate("score_report"), P99("score report"),
                ratio("score_report", "bare_post"), ">= 0.30");
    std::printf("%-18s %12.0f %10.3f %10.2f %8s\n", "leaderboard read", rate("leaderboard_read"),
                P99("leaderboard read"), ratio("leaderboard_read", "bare_get"), ">= 0.50");

    g_bare.stop();
    g_bareThread.join();
    g_service->Stop();
    g_service.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
