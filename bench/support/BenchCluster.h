// The cluster bench_cluster measures: N service processes on one
// PostgreSQL database behind haproxy, each side started on the cores a
// Placement gives it, with the CPU each side has used so far.
#pragma once

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/CoreSplit.h"
#include "bench/support/CpuUse.h"
#include "tests/cluster/ChildProcess.h"
#include "tests/cluster/HaproxyConfig.h"
#include "tests/support/FreePort.h"

namespace benchsupport {

// The cores each side runs on. A scaling figure means something only when
// one service has a fixed share of the machine and a second one adds as
// much again: left to float, one service takes every idle core of the
// machine and the second only takes turns on the same cores. Empty lists:
// not pinned (too few cores to split).
struct Placement {
    std::vector<int> clients, balancer, database, servicePool;
    size_t perService = 0;

    // The cores of service `i` (0-based): `perService` of the pool, in turn,
    // wrapping round (and so shared) when the pool is too small.
    std::vector<int> Service(size_t i) const {
        std::vector<int> out;
        for (size_t k = 0; k < perService && !servicePool.empty(); ++k)
            out.push_back(servicePool[(i * perService + k) % servicePool.size()]);
        return out;
    }
    // Services that fit the pool on cores of their own.
    size_t ServicesAlone() const { return perService ? servicePool.size() / perService : 0; }
    bool Pinned() const { return perService > 0; }
};

// Sized from the cost of one read through the cluster: per service core,
// PostgreSQL takes up to about 1.1 cores, haproxy about 0.5 and the client
// threads about 0.4. The split (on 15 cores: clients 2, haproxy 3,
// PostgreSQL 5, services 2 each of the last 5) gives two services their
// own cores with PostgreSQL, haproxy and the clients never the limit; more
// services wrap round the pool and the program says so.
inline Placement PlanCores(CoreSplit& split) {
    Placement plan;
    const size_t cores = split.Cores();
    if (cores < 6)
        return plan;
    const size_t unit = std::max<size_t>(1, cores / 6);
    plan.perService = unit;
    plan.clients = split.Take(unit);
    plan.balancer = split.Take(unit + 1);
    plan.database = split.Take(2 * unit + 1);
    plan.servicePool = split.Take(split.Left());
    return plan;
}

// Runs `start` with the calling thread on `cores`, so that the process it
// starts (and every process and thread that one starts) stays there.
template <typename F>
auto StartOn(const std::vector<int>& cores, F&& start) {
    struct Back {
        std::vector<int> cores = CoreSplit::ThisThread();
        ~Back() { CoreSplit::PinThisThread(cores); }
    } back;
    CoreSplit::PinThisThread(cores);
    return start();
}

class BenchCluster {
public:
    // Starts `services` of the service program `binary` on `url`, their
    // files in `dir`; Port() is 0 when they or haproxy did not come up.
    BenchCluster(const std::string& binary, const std::string& url, int services,
                 const std::filesystem::path& dir, const Placement& plan, int threads = 16) {
        using namespace std::chrono_literals;
        using Clock = std::chrono::steady_clock;
        const auto games = nlohmann::json::parse(R"({"games": [{"game_id": "bench-game",
            "public_key": "bench-game-key", "page": {"report_interval_ms": 0, "channels": ["general"]},
            "leaderboards": [{"id": "highscores", "name": "High scores"}]}]})");
        std::ofstream gamesFile(dir / "games.json");
        gamesFile << games.dump();
        gamesFile.close();
        for (int i = 0; i < services; ++i) {
            const std::string name = "s" + std::to_string(i + 1);
            m_services.push_back(StartOn(plan.Service(static_cast<size_t>(i)), [&] {
                std::vector<std::string> args{binary, "--port", "0", "--data", (dir / name).string(),
                                              "--games", (dir / "games.json").string(), "--database",
                                              url, "--threads", std::to_string(threads),
                                              "--access-log", "off"};
                // The service's own count of read workers unless told.
                const char* readThreads = std::getenv("QUORVEL_BENCH_CLUSTER_READ_THREADS");
                if (readThreads && *readThreads)
                    args.insert(args.end(), {"--read-threads", readThreads});
                return std::make_unique<clustertest::ChildProcess>(args,
                                                                   (dir / (name + ".err")).string());
            }));
        }
        std::vector<std::pair<std::string, int>> servers;
        for (size_t i = 0; i < m_services.size(); ++i) {
            auto line = m_services[i]->WaitForLine(
                std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"), 60s);
            if (!line)
                return;
            m_services[i]->DrainOutput();
            servers.emplace_back("s" + std::to_string(i + 1), std::stoi((*line)[1]));
            m_servicePorts.push_back(std::stoi((*line)[1]));
        }
        m_port = testsupport::FreeLoopbackPort();
        std::ofstream cfg(dir / "haproxy.cfg");
        cfg << clustertest::HaproxyConfig(m_port, servers);
        cfg.close();
        m_haproxy = StartOn(plan.balancer, [&] {
            return std::make_unique<clustertest::ChildProcess>(
                std::vector<std::string>{"/usr/sbin/haproxy", "-db", "-f",
                                         (dir / "haproxy.cfg").string()},
                (dir / "haproxy.err").string());
        });
        m_haproxy->DrainOutput();
        const auto deadline = Clock::now() + 20s;
        int up = 0;
        while (Clock::now() < deadline && up < services * 2) {
            httplib::Client c("127.0.0.1", m_port);
            auto r = c.Get("/healthz");
            up = r && r->status == 200 ? up + 1 : 0;
            if (!up)
                std::this_thread::sleep_for(50ms);
        }
        if (up < services * 2)
            m_port = 0;
    }

    int Port() const { return m_port; }
    // The sum over the services of the value of `name` (a line of /metrics
    // with no labels); -1 when a service did not answer.
    double MetricSum(const std::string& name) const {
        double total = 0;
        for (int port : m_servicePorts) {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(5);
            auto r = c.Get("/metrics");
            const std::string key = "\n" + name + " ";
            const size_t at = r && r->status == 200 ? r->body.find(key) : std::string::npos;
            if (at == std::string::npos)
                return -1;
            total += std::strtod(r->body.c_str() + at + key.size(), nullptr);
        }
        return total;
    }
    // The port of service `i` itself.
    int ServicePort(size_t i) const { return m_servicePorts.at(i); }
    double BalancerCpu() {
        const pid_t haproxy = m_haproxy->Pid();
        return ProcessCpuSeconds([haproxy](pid_t pid, pid_t) { return pid == haproxy; });
    }
    double ServiceCpu() {
        std::vector<pid_t> pids;
        for (auto& s : m_services)
            pids.push_back(s->Pid());
        return ProcessCpuSeconds([&](pid_t pid, pid_t) {
            return std::find(pids.begin(), pids.end(), pid) != pids.end();
        });
    }

private:
    std::vector<std::unique_ptr<clustertest::ChildProcess>> m_services;
    std::unique_ptr<clustertest::ChildProcess> m_haproxy;
    std::vector<int> m_servicePorts;
    int m_port = 0;
};

}  // namespace benchsupport
