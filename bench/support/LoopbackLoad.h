// Load on the reference service over loopback, shared by its benchmarks:
// keep-alive clients, a timed request loop that keeps every latency, a bare
// handler with the service's server settings as the baseline, and the table
// of rates, p99 latencies and ratios a run ends with.
#pragma once

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/http/EventServer.h"
#include "server/http/Http.h"

namespace benchsupport {

inline std::unique_ptr<httplib::Client> NewClient(int port) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(true);
    // Without it each POST waits for a delayed acknowledgement.
    client->set_tcp_nodelay(true);
    return client;
}

// Latencies in microseconds by benchmark name, from every client thread.
struct LatencyLog {
    std::mutex mutex;
    std::map<std::string, std::vector<double>> byName;

    static LatencyLog& Instance() {
        static LatencyLog log;
        return log;
    }
};

// Runs `request(i)` once per iteration, timing each call, and fails the run
// on the first answer that is not 200.
template <typename F>
void Drive(benchmark::State& state, const std::string& name, F&& request) {
    LatencyLog& log = LatencyLog::Instance();
    if (state.thread_index() == 0) {
        std::lock_guard lock(log.mutex);
        log.byName[name].clear();
    }
    std::vector<double> latencies;
    latencies.reserve(1 << 16);
    int64_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = request(i++);
        latencies.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        if (status != 200) {
            state.SkipWithError(("status " + std::to_string(status)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    std::lock_guard lock(log.mutex);
    auto& all = log.byName[name];
    all.insert(all.end(), latencies.begin(), latencies.end());
}

// The 99th percentile of a benchmark's latencies, in milliseconds.
inline double P99(const std::string& name) {
    LatencyLog& log = LatencyLog::Instance();
    std::lock_guard lock(log.mutex);
    auto values = log.byName[name];
    if (values.empty())
        return 0;
    auto nth = values.begin() + static_cast<std::ptrdiff_t>(values.size() * 99 / 100);
    std::nth_element(values.begin(), nth, values.end());
    return *nth / 1000.0;
}

// A plain handler on the service's own HTTP core and route settings that
// answers a fixed JSON body: what the HTTP layer alone manages on this machine.
class BareServer {
public:
    void Start(size_t threads, const std::string& getPath, const std::string& postPath,
               const std::string& body) {
        devserver::http::Router& routes = m_Server.Routes();
        devserver::http::ConfigureRoutes(routes);
        auto fixed = [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/json");
        };
        routes.Get(getPath, fixed);
        routes.Post(postPath, fixed);
        m_Server.SetWorkers(threads);
        std::string error;
        m_Port = m_Server.Bind("127.0.0.1", 0, error);
        m_Thread = std::thread([this] { m_Server.Run(); });
    }

    void Stop() {
        m_Server.Stop();
        if (m_Thread.joinable())
            m_Thread.join();
    }

    int Port() const { return m_Port; }

private:
    devserver::http::EventServer m_Server;
    std::thread m_Thread;
    int m_Port = 0;
};

// Registers each benchmark on `threads` client threads, on the wall clock.
inline void RegisterOnThreads(
    const std::vector<std::pair<const char*, void (*)(benchmark::State&)>>& benches, int threads) {
    for (const auto& [name, fn] : benches)
        benchmark::RegisterBenchmark(name, fn)->Threads(threads)->UseRealTime()->MinTime(1.0);
}

// Keeps every run's rate so that the summary can put the figures side by side.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            // With repetitions, the median is the figure: these machines are shared.
            const bool figure = run.run_type == Run::RT_Aggregate
                                    ? run.aggregate_name == "median"
                                    : !m_Rates.count(run.run_name.function_name);
            if (it != run.counters.end() && !run.error_occurred && figure)
                m_Rates[run.run_name.function_name] = it->second.value;
            if (run.error_occurred)
                m_Failed[run.run_name.function_name] = run.error_message;
            // Requests per CPU-second of the service (bench/support/ServerCpu.h).
            auto cpu = run.counters.find("server_cpu_s");
            if (cpu != run.counters.end() && cpu->second.value > 0 && !run.error_occurred &&
                run.run_type == Run::RT_Iteration && !m_PerServerCpu.count(run.run_name.function_name))
                m_PerServerCpu[run.run_name.function_name] =
                    static_cast<double>(run.iterations) / cpu->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double Rate(const std::string& bench) const {
        auto it = m_Rates.find(bench);
        return it == m_Rates.end() ? 0.0 : it->second;
    }
    // 0 when the benchmark did not count the service's CPU time.
    double PerServerCpu(const std::string& bench) const {
        auto it = m_PerServerCpu.find(bench);
        return it == m_PerServerCpu.end() ? 0.0 : it->second;
    }
    // What went wrong, by benchmark, for each that failed.
    const std::map<std::string, std::string>& Failed() const { return m_Failed; }

private:
    std::map<std::string, double> m_Rates;
    std::map<std::string, double> m_PerServerCpu;
    std::map<std::string, std::string> m_Failed;
};

// One line of the summary. `label` also names the latencies Drive kept;
// without a `baseline` the line is a baseline itself.
struct Figure {
    const char* label;
    const char* bench;
    const char* baseline = nullptr;
    const char* target = "";
};

// The summary table: requests per second, p99 and the ratio to the baseline.
inline void PrintFigures(const RateReporter& reporter, int labelWidth, int ratioWidth,
                         const std::vector<Figure>& figures) {
    std::printf("%-*s %12s %10s %*s %8s\n", labelWidth, "", "requests/s", "p99 ms", ratioWidth,
                "vs bare", "target");
    for (const Figure& f : figures) {
        const double rate = reporter.Rate(f.bench);
        if (!f.baseline) {
            std::printf("%-*s %12.0f %10.3f %*s %8s\n", labelWidth, f.label, rate, P99(f.label),
                        ratioWidth, "1.00", f.target);
            continue;
        }
        const double base = reporter.Rate(f.baseline);
        std::printf("%-*s %12.0f %10.3f %*.2f %8s\n", labelWidth, f.label, rate, P99(f.label),
                    ratioWidth, base > 0 ? rate / base : 0.0, f.target);
    }
}

}  // namespace benchsupport
