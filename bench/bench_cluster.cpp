// Scale-out of the reference service: device logins, loads, saves, score
// reports and leaderboard reads through haproxy with 1, 2 and 4 service
// processes on one PostgreSQL. Prints each rate, its ratio to one service
// (the baseline, measured first in the same run) and the CPU that
// PostgreSQL and the services used, to show where the database becomes the
// limit. Leaves out: TLS, networks slower than loopback, the client
// threads' own CPU (they share the machine with everything measured).
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/CoreSplit.h"
#include "bench/support/CpuUse.h"
#include "bench/support/Figure.h"
#include "server/db/Database.h"
#include "tests/cluster/ChildProcess.h"
#include "tests/cluster/HaproxyConfig.h"
#include "tests/server/PostgresCluster.h"
#include "tests/support/FreePort.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* GAME = "bench-game";
constexpr const char* KEY = "bench-game-key";
// Client threads, each with one kept connection and one request at a time.
int CLIENTS = 64;
constexpr auto PHASE = 1000ms;
constexpr int ROUNDS = 3;

struct Rate {
    double perSecond = 0;
    double pgCores = 0;        // CPU-seconds of PostgreSQL per second
    double serviceCores = 0;   // the same for all services together
    double balancerCores = 0;  // the same for haproxy
    double clientCores = 0;    // the same for this program's client threads
    double machineCores = 0;   // busy cores of the whole machine, anyone's
    int failures = 0;
};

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

// Sized from the cost of one read through the cluster, measured unpinned
// on 15 cores: per service core, PostgreSQL takes about 1.1 cores, haproxy
// about 0.5 and the client threads about 0.3. The split gives two services
// their own cores with PostgreSQL, haproxy and the clients never the
// limit; more services wrap round the pool and the figures say so.
Placement PlanCores(benchsupport::CoreSplit& split) {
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
        std::vector<int> cores = benchsupport::CoreSplit::ThisThread();
        ~Back() { benchsupport::CoreSplit::PinThisThread(cores); }
    } back;
    benchsupport::CoreSplit::PinThisThread(cores);
    return start();
}

class Cluster {
public:
    Cluster(const std::string& url, int services, const fs::path& dir, const Placement& plan)
        : m_dir(dir) {
        const json games = json::parse(R"({"games": [{"game_id": "bench-game",
            "public_key": "bench-game-key", "page": {"report_interval_ms": 0, "channels": ["general"]},
            "leaderboards": [{"id": "highscores", "name": "High scores"}]}]})");
        std::ofstream gamesFile(dir / "games.json");
        gamesFile << games.dump();
        gamesFile.close();
        for (int i = 0; i < services; ++i) {
            const std::string name = "s" + std::to_string(i + 1);
            m_services.push_back(StartOn(plan.Service(static_cast<size_t>(i)), [&] {
                return std::make_unique<clustertest::ChildProcess>(
                    std::vector<std::string>{QV_DEVSERVER_BINARY, "--port", "0", "--data",
                                             (dir / name).string(), "--games",
                                             (dir / "games.json").string(), "--database", url,
                                             "--threads", "16", "--access-log", "off"},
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
    // The port of service `i` itself.
    int ServicePort(size_t i) const { return m_servicePorts.at(i); }
    double BalancerCpu() {
        const pid_t haproxy = m_haproxy->Pid();
        return benchsupport::ProcessCpuSeconds([haproxy](pid_t pid, pid_t) { return pid == haproxy; });
    }
    double ServiceCpu() {
        std::vector<pid_t> pids;
        for (auto& s : m_services)
            pids.push_back(s->Pid());
        return benchsupport::ProcessCpuSeconds([&](pid_t pid, pid_t) {
            return std::find(pids.begin(), pids.end(), pid) != pids.end();
        });
    }

private:
    fs::path m_dir;
    std::vector<std::unique_ptr<clustertest::ChildProcess>> m_services;
    std::unique_ptr<clustertest::ChildProcess> m_haproxy;
    std::vector<int> m_servicePorts;
    int m_port = 0;
};

// Milliseconds from a chat message sent through the second service to the
// answer of a poll held on the first, for `count` messages, sorted; empty
// when a poll failed.
std::vector<double> ChatLatencies(Cluster& cluster, const std::string& listener,
                                  const std::string& speaker, int count) {
    std::vector<double> out;
    httplib::Client first("127.0.0.1", cluster.ServicePort(0)),
        second("127.0.0.1", cluster.ServicePort(1));
    first.set_read_timeout(30);
    const httplib::Headers listen = {{"Authorization", "Bearer " + listener}};
    auto start = first.Get("/page/chat/poll?channels=general&wait=0", listen);
    if (!start || start->status != 200)
        return {};
    int64_t cursor = json::parse(start->body)["cursor"].value("after", int64_t{0});
    for (int i = 0; i < count; ++i) {
        std::atomic<bool> answered{false};
        Clock::time_point at{};
        std::string body;
        std::thread poll([&] {
            httplib::Client c("127.0.0.1", cluster.ServicePort(0));
            c.set_read_timeout(30);
            auto r = c.Get(
                ("/page/chat/poll?channels=general&wait=1&after=" + std::to_string(cursor)).c_str(),
                listen);
            at = Clock::now();
            if (r && r->status == 200)
                body = r->body;
            answered = true;
        });
        // Sent once the poll waits on the first service.
        const auto deadline = Clock::now() + 10s;
        for (;;) {
            auto m = first.Get("/metrics");
            if (m && m->body.find("\nquorvel_page_waiting_polls 1") != std::string::npos)
                break;
            if (Clock::now() > deadline || answered)
                break;
            std::this_thread::sleep_for(2ms);
        }
        const auto sent = Clock::now();
        json message = {{"channel_id", "general"}, {"message", "m" + std::to_string(i)}};
        second.Post("/page/chat/send", {{"Authorization", "Bearer " + speaker}}, message.dump(),
                    "application/json");
        poll.join();
        json answer = json::parse(body, nullptr, false);
        if (!answer.is_object() || answer["messages"].empty())
            return {};
        cursor = answer["cursor"].value("after", cursor);
        out.push_back(std::chrono::duration<double, std::milli>(at - sent).count());
    }
    std::sort(out.begin(), out.end());
    return out;
}

pid_t Postmaster(const std::string& dataDir) {
    std::ifstream in(dataDir + "/postmaster.pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// Runs `request(client, thread, i)` on CLIENTS threads for PHASE.
Rate Measure(const std::function<int(int thread)>& portOf, pid_t postmaster, Cluster& cluster,
             const std::vector<int>& clientCores,
             const std::function<int(httplib::Client&, int, int64_t)>& request) {
    auto pgCpu = [postmaster] {
        return benchsupport::ProcessCpuSeconds([postmaster](pid_t pid, pid_t parent) {
            return pid == postmaster || parent == postmaster;
        });
    };
    std::atomic<bool> stop{false};
    std::atomic<int64_t> done{0};
    std::atomic<int> failures{0};
    const double pgBefore = pgCpu(), servicesBefore = cluster.ServiceCpu(),
                 balancerBefore = cluster.BalancerCpu(), clientBefore = benchsupport::SelfCpuSeconds(),
                 machineBefore = benchsupport::MachineBusySeconds();
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < CLIENTS; ++t)
        threads.emplace_back([&, t] {
            benchsupport::CoreSplit::PinThisThread(clientCores);
            httplib::Client client("127.0.0.1", portOf(t));
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(10);
            for (int64_t i = 0; !stop; ++i) {
                if (request(client, t, i) == 200)
                    ++done;
                else
                    ++failures;
            }
        });
    std::this_thread::sleep_for(PHASE);
    stop = true;
    for (auto& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Rate rate;
    rate.perSecond = static_cast<double>(done) / seconds;
    rate.pgCores = (pgCpu() - pgBefore) / seconds;
    rate.serviceCores = (cluster.ServiceCpu() - servicesBefore) / seconds;
    rate.balancerCores = (cluster.BalancerCpu() - balancerBefore) / seconds;
    rate.clientCores = (benchsupport::SelfCpuSeconds() - clientBefore) / seconds;
    rate.machineCores = (benchsupport::MachineBusySeconds() - machineBefore) / seconds;
    rate.failures = failures.load();
    return rate;
}

// A read rate of several services against one.
struct Scaling {
    std::string op;
    int services = 0;
    double ratio = 0;
    Rate rate, baseline;
};

// The read figures, with what held them back: a machine whose every core
// was busy (this benchmark's sides and anyone else's programs) cannot show
// a second service adding anything, whatever the code does.
void PrintScaling(const Scaling& s, const std::string& layout, double machineCores) {
    const double busiest = std::max(s.rate.machineCores, s.baseline.machineCores);
    char note[512];
    std::snprintf(note, sizeof note,
                  "%s through haproxy, %d services vs 1 on one PostgreSQL; %s; machine busy "
                  "%.1f and %.1f of %.0f cores (anyone's)%s",
                  s.op == "load" ? "loads" : "leaderboard reads", s.services, layout.c_str(),
                  s.baseline.machineCores, s.rate.machineCores, machineCores,
                  busiest >= 0.9 * machineCores ? ": limited by this machine, not by the code"
                                                : "");
    const std::string name = "cluster." + s.op + "_" + std::to_string(s.services) + "_vs_1";
    if (s.services == 2)
        benchsupport::PrintFigure(name, s.ratio, "x", ">=", 1.7, note);
    else
        benchsupport::PrintInfo(name, s.ratio, "x", note);
}

// The comma-separated list in environment variable `name`, else `all`.
std::vector<std::string> Chosen(const char* name, std::vector<std::string> all) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return all;
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            out.push_back(item);
    return out;
}

}  // namespace

int main() {
    // The split comes first: PostgreSQL starts on its own cores.
    benchsupport::CoreSplit split;
    const char* pinText = std::getenv("QUORVEL_BENCH_CLUSTER_PIN");
    const Placement plan = pinText && std::string(pinText) == "0" ? Placement{} : PlanCores(split);
    if (const char* clients = std::getenv("QUORVEL_BENCH_CLUSTER_CLIENTS"))
        CLIENTS = std::clamp(std::atoi(clients), 1, 1024);
    const char* directText = std::getenv("QUORVEL_BENCH_CLUSTER_DIRECT");
    const bool direct = directText && std::string(directText) == "1";
    const long machineCores = ::sysconf(_SC_NPROCESSORS_ONLN);
    std::string why;
    auto pg = StartOn(plan.database, [&] { return testsupport::PostgresCluster::Start(why); });
    if (!pg || !fs::exists("/usr/sbin/haproxy")) {
        std::fprintf(stderr, "bench_cluster: needs PostgreSQL and haproxy: %s\n", why.c_str());
        return 1;
    }
    benchsupport::CoreSplit::PinThisThread(plan.clients);
    const pid_t postmaster = Postmaster(pg->DataDir());
    const std::vector<std::string> ops = Chosen(
        "QUORVEL_BENCH_CLUSTER_OPS", {"device_login", "load", "save", "score_report", "leaderboard_read"});
    std::vector<int> sizes;
    for (const std::string& size : Chosen("QUORVEL_BENCH_CLUSTER_SIZES", {"1", "2", "4"}))
        sizes.push_back(std::max(1, std::atoi(size.c_str())));
    std::map<std::string, Rate> baseline;
    std::printf(
        "bench_cluster: %d client threads through haproxy, best of %d rounds of %.1f s per "
        "figure, %zu of the machine's %ld cores\n",
        CLIENTS, ROUNDS, std::chrono::duration<double>(PHASE).count(), split.Cores(), machineCores);
    std::string layout;
    if (plan.Pinned()) {
        layout = "cores: clients " + benchsupport::CoreSplit::Text(plan.clients) + ", haproxy " +
                 benchsupport::CoreSplit::Text(plan.balancer) + ", PostgreSQL " +
                 benchsupport::CoreSplit::Text(plan.database) + ", services " +
                 std::to_string(plan.perService) + " each of " +
                 benchsupport::CoreSplit::Text(plan.servicePool);
        std::printf("bench_cluster: %s (%zu services on cores of their own)\n", layout.c_str(),
                    plan.ServicesAlone());
    } else {
        layout = "not pinned: every side on every core";
        std::printf("bench_cluster: %s\n", layout.c_str());
    }
    std::printf("%-18s %8s %8s %7s %8s %8s %8s %8s %8s %8s\n", "operation", "services", "per_s",
                "ratio", "pg", "services", "haproxy", "clients", "machine", "pg_share");
    int status = 0;
    std::vector<Scaling> scaling;
    double chatMax = -1;
    for (size_t run = 0; run < sizes.size(); ++run) {
        const int services = sizes[run];
        char pattern[] = "/tmp/qvbench-cluster-XXXXXX";
        const fs::path dir = ::mkdtemp(pattern);
        // A database of its own per size, so that each starts from the same rows.
        const std::string dbName = "bench" + std::to_string(run + 1);
        devserver::Database::Open(pg->Url(), 1)->With([&](devserver::Connection& c) {
            c.ExecScript("CREATE DATABASE " + dbName);
        });
        std::string url = pg->Url();
        url = url.substr(0, url.rfind('/') + 1) + dbName;
        Cluster cluster(url, services, dir, plan);
        if (!cluster.Port()) {
            std::fprintf(stderr, "bench_cluster: the cluster of %d did not come up (see %s)\n",
                         services, dir.c_str());
            status = 1;
            break;
        }
        if (plan.Pinned() && static_cast<size_t>(services) > plan.ServicesAlone())
            std::printf("bench_cluster: %d services share the %zu service cores\n", services,
                        plan.servicePool.size());
        // Per client thread: a backend token, a page session, a saved slot.
        std::vector<std::string> tokens(CLIENTS), pages(CLIENTS);
        httplib::Client setup("127.0.0.1", cluster.Port());
        for (int t = 0; t < CLIENTS; ++t) {
            json body = {{"device_id", "bench-" + std::to_string(t)},
                         {"env", 2},
                         {"platform", 8},
                         {"game_id", GAME},
                         {"public_key", KEY}};
            auto r = setup.Post("/v1/auth/device", body.dump(), "application/json");
            tokens[t] = r ? json::parse(r->body).value("accessToken", "") : "";
            body.erase("env");
            auto p = setup.Post("/page/auth/guest", body.dump(), "application/json");
            pages[t] = p ? json::parse(p->body).value("token", "") : "";
            json save = {
                {"collection", "c"}, {"key", "k"}, {"value", "v"}, {"env", 2}, {"platform", 8}};
            setup.Post("/v1/saves",
                       {{"Authorization", "Bearer " + tokens[t]}, {"data-version", "-1"}},
                       save.dump(), "application/json");
        }
        const std::string ident =
            std::string("env=2&platform=8&game_id=") + GAME + "&public_key=" + KEY;
        std::map<std::string, std::function<int(httplib::Client&, int, int64_t)>> requests = {
            {"device_login",
             [&](httplib::Client& c, int t, int64_t i) {
                 json body = {
                     {"device_id", "login-" + std::to_string(t) + "-" + std::to_string(i % 50)},
                     {"env", 2},
                     {"platform", 8},
                     {"game_id", GAME},
                     {"public_key", KEY}};
                 auto r = c.Post("/v1/auth/device", body.dump(), "application/json");
                 return r ? r->status : 0;
             }},
            {"load",
             [&](httplib::Client& c, int t, int64_t) {
                 auto r = c.Get(("/v1/saves?collection=c&key=k&" + ident).c_str(),
                                {{"Authorization", "Bearer " + tokens[t]}});
                 return r ? r->status : 0;
             }},
            {"save",
             [&](httplib::Client& c, int t, int64_t i) {
                 json body = {
                     {"collection", "c"}, {"key", "k"}, {"value", i}, {"env", 2}, {"platform", 8}};
                 auto r = c.Post("/v1/saves",
                                 {{"Authorization", "Bearer " + tokens[t]}, {"data-version", "-1"}},
                                 body.dump(), "application/json");
                 return r ? r->status : 0;
             }},
            {"score_report",
             [&](httplib::Client& c, int t, int64_t i) {
                 json body = {{"leaderboard_id", "highscores"},
                              {"score", i + 1},
                              {"report_key", std::to_string(services) + "-" + std::to_string(i)}};
                 auto r =
                     c.Post("/page/leaderboards/report", {{"Authorization", "Bearer " + pages[t]}},
                            body.dump(), "application/json");
                 return r ? r->status : 0;
             }},
            {"leaderboard_read",
             [&](httplib::Client& c, int t, int64_t) {
                 auto r = c.Get("/page/leaderboards/highscores",
                                {{"Authorization", "Bearer " + pages[t]}});
                 return r ? r->status : 0;
             }},
        };
        // Straight to the services (each client thread keeps to one) shows
        // what haproxy adds.
        const auto portOf = [&](int t) {
            return direct ? cluster.ServicePort(static_cast<size_t>(t % services)) : cluster.Port();
        };
        // The best of a few rounds: the machine is shared, and a figure
        // taken while something else ran says little.
        std::map<std::string, Rate> best;
        for (int round = 0; round < ROUNDS; ++round)
            for (const std::string& op : ops) {
                const Rate rate = Measure(portOf, postmaster, cluster, plan.clients, requests[op]);
                if (rate.perSecond > best[op].perSecond)
                    best[op] = rate;
            }
        for (const std::string& op : ops) {
            const Rate rate = best[op];
            if (services == 1)
                baseline[op] = rate;
            const double total = rate.pgCores + rate.serviceCores;
            const std::string failed =
                rate.failures ? " (" + std::to_string(rate.failures) + " failed)" : "";
            const bool measured = baseline.count(op) && baseline[op].perSecond > 0;
            const double ratio = measured ? rate.perSecond / baseline[op].perSecond : 0;
            std::printf("%-18s %8d %8.0f %6.2fx %8.2f %8.2f %8.2f %8.2f %8.2f %7.0f%%%s\n",
                        op.c_str(), services, rate.perSecond, ratio, rate.pgCores,
                        rate.serviceCores, rate.balancerCores, rate.clientCores, rate.machineCores,
                        total > 0 ? 100 * rate.pgCores / total : 0, failed.c_str());
            std::fflush(stdout);
            if (measured && services > 1 && (op == "load" || op == "leaderboard_read"))
                scaling.push_back({op, services, ratio, rate, baseline[op]});
        }
        if (services >= 2) {
            const auto chat = ChatLatencies(cluster, pages[0], pages[1], 20);
            if (chat.empty()) {
                std::printf("chat_across_services %d: a poll was not answered\n", services);
                status = 1;
            } else {
                std::printf(
                    "chat_across_services %9d  send on s2 to poll answer on s1: median %.1f ms, "
                    "max %.1f ms (%zu messages; target 1000 ms)\n",
                    services, chat[chat.size() / 2], chat.back(), chat.size());
                if (services == 2)
                    chatMax = chat.back();
            }
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    for (const Scaling& s : scaling)
        PrintScaling(s, layout, static_cast<double>(machineCores));
    if (chatMax >= 0)
        benchsupport::PrintFigure("cluster.chat_across_services_max", chatMax, "ms", "<=", 1000,
                                  "a send on one service to the answer of a poll held on another");
    return status;
}
