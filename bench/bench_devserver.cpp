// Throughput and p99 latency of the reference service on loopback (device
// logins, saves, loads on SQLite) at 1, 2, 4 and 8 client threads, each
// beside a bare HTTP handler with the same server settings that answers a
// fixed 200: the HTTP layer's own limit, measured in the same run. Logins
// are also counted per CPU-second of the service itself: the process's CPU
// time less the client threads' own. A case that fails (an answer that is
// not 200) fails the program: its figures are printed as failed, never as 0.
// Left out: TLS, and the network beyond loopback.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "bench/support/BenchService.h"
#include "bench/support/Figure.h"
#include "bench/support/LoopbackLoad.h"
#include "bench/support/ServerCpu.h"

namespace {

using benchsupport::Drive;
using benchsupport::NewClient;
using nlohmann::json;

// GAME and KEY are what main registers with the service, and the logins and the query string send
// the same pair, so all of them have to keep using these constants.
constexpr const char* GAME = "5a8c2e4f-7b1d-4c3e-9f6a-0d2b4c6e8a10";
constexpr const char* KEY = "Hk3mP9qR2sT6vW8xY1zB";
// Each benchmark is registered at these counts and each count gets one table row. The closing
// figures in main ask for 8 by number, so without an 8 here they would come out as 0.
constexpr int THREAD_COUNTS[] = {1, 2, 4, 8};

// Set in main before a benchmark runs; the benchmark functions dereference it without a check.
std::unique_ptr<benchsupport::BenchService> g_service;
benchsupport::BareServer g_bare;

// The bare GET and the load both append this query, so the two send request lines of similar
// length.
const std::string IDENT = std::string("env=2&platform=8&game_id=") + GAME + "&public_key=" + KEY;
// Serialized once, so the timed loops don't pay for building it. Saves and bare POSTs send the
// same bytes, which keeps their ratio a comparison of equal uploads.
const std::string SAVE_BODY = json{
    {"collection", "profile"},
    {"key", "slot"},
    {"value", {{"level", 12}, {"coins", 3400}, {"name", "bench"}}},
    {"env", 2},
    {"platform", 8}}.dump();

// Returns an empty string when no answer came, the status was not 200 or the reply has no
// accessToken.
std::string Login(httplib::Client& client, const std::string& device) {
    json body = {
        {"device_id", device}, {"env", 2}, {"game_id", GAME}, {"public_key", KEY}, {"platform", 8}};
    auto r = client.Post("/v1/auth/device", body.dump(), "application/json");
    if (!r || r->status != 200)
        return {};
    return json::parse(r->body).value("accessToken", "");
}

// Calls the plain Drive, so its runs carry no server_cpu_s counter and PerServerCpu would give 0
// for them.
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
    benchsupport::ServerCpu(state).Drive("bare POST", [&](int64_t) {
        auto r = client->Post(
            "/bare", {{"Authorization", "Bearer 0123456789abcdef"}, {"data-version", "-1"}},
            SAVE_BODY, "application/json");
        return r ? r->status : -1;
    });
}

void DeviceLogin(benchmark::State& state) {
    auto client = NewClient(g_service->Port());
    const std::string prefix = "device-" + std::to_string(state.thread_index()) + "-";
    benchsupport::ServerCpu(state).Drive("device login", [&](int64_t i) {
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
    if (token.empty())
        state.SkipWithError("the login before the saves failed");
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}, {"data-version", "-1"}};
    benchsupport::ServerCpu(state).Drive("save", [&](int64_t) {
        auto r = client->Post("/v1/saves", headers, SAVE_BODY, "application/json");
        return r ? r->status : -1;
    });
}

void Load(benchmark::State& state) {
    auto client = NewClient(g_service->Port());
    const std::string token = Login(*client, "loader-" + std::to_string(state.thread_index()));
    if (token.empty())
        state.SkipWithError("the login before the loads failed");
    client->Post("/v1/saves", {{"Authorization", "Bearer " + token}, {"data-version", "-1"}},
                 SAVE_BODY, "application/json");
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    const std::string path = "/v1/saves?collection=profile&key=slot&" + IDENT;
    Drive(state, "load", [&](int64_t) {
        auto r = client->Get(path.c_str(), headers);
        return r ? r->status : -1;
    });
}

// Rates and server CPU by (benchmark, client threads).
class TableReporter : public benchmark::ConsoleReporter {
public:
    struct Figures {
        double rate = 0;
        double serverCpu = 0;
        double iterations = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            if (run.error_occurred) {
                m_failed[{run.run_name.function_name, static_cast<int>(run.threads)}] =
                    run.error_message;
                continue;
            }
            Figures f;
            if (auto it = run.counters.find("items_per_second"); it != run.counters.end())
                f.rate = it->second.value;
            if (auto it = run.counters.find("server_cpu_s"); it != run.counters.end())
                f.serverCpu = it->second.value;
            f.iterations = static_cast<double>(run.iterations);
            m_figures[{run.run_name.function_name, static_cast<int>(run.threads)}].push_back(f);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The cases that failed, by (benchmark, client threads): what went wrong.
    const std::map<std::pair<std::string, int>, std::string>& Failed() const { return m_failed; }
    bool FailedCase(const std::string& bench, int threads) const {
        return m_failed.count({bench, threads}) > 0;
    }

    // With repetitions, the run of median rate: these machines are shared.
    Figures Of(const std::string& bench, int threads) const {
        auto it = m_figures.find({bench, threads});
        // A benchmark that was filtered out or failed reads as zeros, which the callers' ratios
        // guard against.
        if (it == m_figures.end())
            return {};
        std::vector<Figures> runs = it->second;
        std::sort(runs.begin(), runs.end(),
                  [](const Figures& x, const Figures& y) { return x.rate < y.rate; });
        // Returns one whole run, so its rate, CPU time and iterations belong together. With an
        // even number it is the upper middle one: of 4 runs, the third slowest.
        return runs[runs.size() / 2];
    }

    // Requests per CPU-second of the serving side.
    double PerServerCpu(const std::string& bench, int threads) const {
        const Figures f = Of(bench, threads);
        // For example, 30000 iterations over 5 CPU-seconds give 6000.
        return f.serverCpu > 0 ? f.iterations / f.serverCpu : 0;
    }

private:
    std::map<std::pair<std::string, int>, std::vector<Figures>> m_figures;
    std::map<std::pair<std::string, int>, std::string> m_failed;
};

}  // namespace

int main(int argc, char** argv) {
    const json games = {{"games", {{{"game_id", GAME}, {"public_key", KEY}}}}};
    g_service = benchsupport::BenchService::Start("qvbench", games);
    if (!g_service)
        return 1;
    g_bare.Start(g_service->Threads(), "/bare", "/bare", R"({"version":1})");

    for (const auto& [name, fn] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"bare_get", BareGet},
             {"bare_post", BarePost},
             {"device_login", DeviceLogin},
             {"save", Save},
             {"load", Load}}) {
        auto* bench = benchmark::RegisterBenchmark(name, fn)->UseRealTime()->MinTime(1.0);
        for (int threads : THREAD_COUNTS)
            bench->Threads(threads);
    }

    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\ndevserver on %s, loopback; requests per second by client threads\n",
                g_service->DatabaseName());
    std::printf(
        "(per CPU: requests per CPU-second of the serving side: the process's CPU time less "
        "the client threads')\n");
    std::printf("%7s %10s %10s %12s %10s %12s %10s %12s %10s %8s %10s\n", "threads", "bare GET",
                "bare POST", "bare/srvCPU", "logins", "login/srvCPU", "saves", "save/srvCPU",
                "save/bare", "loads", "load/bare");
    for (int threads : THREAD_COUNTS) {
        const auto get = reporter.Of("bare_get", threads), post = reporter.Of("bare_post", threads);
        const auto login = reporter.Of("device_login", threads),
                   save = reporter.Of("save", threads), load = reporter.Of("load", threads);
        std::printf("%7d %10.0f %10.0f %12.0f %10.0f %12.0f %10.0f %12.0f %10.2f %8.0f %10.2f\n",
                    threads, get.rate, post.rate, reporter.PerServerCpu("bare_post", threads),
                    login.rate, reporter.PerServerCpu("device_login", threads), save.rate,
                    reporter.PerServerCpu("save", threads),
                    post.rate > 0 ? save.rate / post.rate : 0, load.rate,
                    get.rate > 0 ? load.rate / get.rate : 0);
    }
    const auto save8 = reporter.Of("save", 8), post8 = reporter.Of("bare_post", 8);
    const std::string on = std::string("8 client threads, ") + g_service->DatabaseName();
    // A figure from a failed case is a failure, whatever its other runs gave.
    auto failedOf = [&](std::initializer_list<const char*> benches) {
        std::string why;
        for (const char* b : benches)
            if (reporter.FailedCase(b, 8))
                why += std::string(why.empty() ? "" : ", ") + b + " at 8 threads: " +
                       reporter.Failed().at({b, 8});
        return why;
    };
    if (const std::string why = failedOf({"device_login"}); !why.empty())
        benchsupport::PrintFailedFigure("devserver.device_logins_per_server_cpu_s", why);
    else
        benchsupport::PrintFigure("devserver.device_logins_per_server_cpu_s",
                                  reporter.PerServerCpu("device_login", 8), "per_s", ">=", 4500,
                                  on);
    if (const std::string why = failedOf({"save", "bare_post"}); !why.empty())
        benchsupport::PrintFailedFigure("devserver.save_vs_bare_post", why);
    else
        benchsupport::PrintFigure("devserver.save_vs_bare_post",
                                  post8.rate > 0 ? save8.rate / post8.rate : 0, "ratio", ">=",
                                  0.30, on + ", saves per second over bare POSTs per second");
    // Every failed case, at any thread count, fails the program and is a row
    // of the table of its own.
    for (const auto& [which, why] : reporter.Failed())
        benchsupport::PrintFailedFigure(
            "devserver." + which.first + "_" + std::to_string(which.second) + "_threads", why);
    const bool failed = !reporter.Failed().empty();
    if (failed)
        std::fprintf(stderr, "devserver: %zu case(s) failed\n", reporter.Failed().size());

    g_bare.Stop();
    g_service.reset();
    return failed ? 1 : 0;
}
