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
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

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
constexpr int CLIENTS = 64;
constexpr auto PHASE = 1000ms;
constexpr int ROUNDS = 3;

// CPU seconds used so far by the processes whose pid `keep` accepts.
double CpuSeconds(const std::function<bool(pid_t pid, pid_t parent)>& keep) {
    double total = 0;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        std::vector<std::string> fields;
        while (rest >> field && fields.size() < 13)
            fields.push_back(field);
        if (fields.size() < 13)
            continue;
        if (!keep(std::stoi(name), std::stoi(fields[1])))
            continue;
        total += (std::stod(fields[11]) + std::stod(fields[12])) / tick;
    }
    return total;
}

struct Rate {
    double perSecond = 0;
    double pgCores = 0;        // CPU-seconds of PostgreSQL per second
    double serviceCores = 0;   // the same for all services together
    double balancerCores = 0;  // the same for haproxy
    int failures = 0;
};

class Cluster {
public:
    Cluster(const std::string& url, int services, const fs::path& dir) : m_dir(dir) {
        const json games = json::parse(R"({"games": [{"game_id": "bench-game",
            "public_key": "bench-game-key", "page": {"report_interval_ms": 0, "channels": ["general"]},
            "leaderboards": [{"id": "highscores", "name": "High scores"}]}]})");
        std::ofstream gamesFile(dir / "games.json");
        gamesFile << games.dump();
        gamesFile.close();
        for (int i = 0; i < services; ++i) {
            const std::string name = "s" + std::to_string(i + 1);
            m_services.push_back(std::make_unique<clustertest::ChildProcess>(
                std::vector<std::string>{QV_DEVSERVER_BINARY, "--port", "0", "--data",
                                         (dir / name).string(), "--games",
                                         (dir / "games.json").string(), "--database", url,
                                         "--threads", "16", "--access-log", "off"},
                (dir / (name + ".err")).string()));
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
        m_haproxy = std::make_unique<clustertest::ChildProcess>(
            std::vector<std::string>{"/usr/sbin/haproxy", "-db", "-f",
                                     (dir / "haproxy.cfg").string()},
            (dir / "haproxy.err").string());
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
        return CpuSeconds([haproxy](pid_t pid, pid_t) { return pid == haproxy; });
    }
    double ServiceCpu() {
        std::vector<pid_t> pids;
        for (auto& s : m_services)
            pids.push_back(s->Pid());
        return CpuSeconds([&](pid_t pid, pid_t) {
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
Rate Measure(int port, pid_t postmaster, Cluster& cluster,
             const std::function<int(httplib::Client&, int, int64_t)>& request) {
    auto pgCpu = [postmaster] {
        return CpuSeconds([postmaster](pid_t pid, pid_t parent) {
            return pid == postmaster || parent == postmaster;
        });
    };
    std::atomic<bool> stop{false};
    std::atomic<int64_t> done{0};
    std::atomic<int> failures{0};
    const double pgBefore = pgCpu(), servicesBefore = cluster.ServiceCpu(),
                 balancerBefore = cluster.BalancerCpu();
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < CLIENTS; ++t)
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", port);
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
    rate.failures = failures.load();
    return rate;
}

}  // namespace

int main() {
    std::string why;
    auto pg = testsupport::PostgresCluster::Start(why);
    if (!pg || !fs::exists("/usr/sbin/haproxy")) {
        std::fprintf(stderr, "bench_cluster: needs PostgreSQL and haproxy: %s\n", why.c_str());
        return 1;
    }
    const pid_t postmaster = Postmaster(pg->DataDir());
    const std::vector<std::string> ops = {"device_login", "load", "save", "score_report",
                                          "leaderboard_read"};
    std::map<std::string, Rate> baseline;
    std::printf(
        "bench_cluster: %d client threads through haproxy, best of %d rounds of %.1f s per "
        "figure, %u cores\n",
        CLIENTS, ROUNDS, std::chrono::duration<double>(PHASE).count(),
        std::thread::hardware_concurrency());
    std::printf("%-18s %9s %9s %8s %9s %14s %15s %9s\n", "operation", "services", "per_s", "ratio",
                "pg_cores", "service_cores", "haproxy_cores", "pg_share");
    int status = 0;
    for (int services : {1, 2, 4}) {
        char pattern[] = "/tmp/qvbench-cluster-XXXXXX";
        const fs::path dir = ::mkdtemp(pattern);
        // A database of its own per size, so that each starts from the same rows.
        const std::string dbName = "bench" + std::to_string(services);
        devserver::Database::Open(pg->Url(), 1)->With([&](devserver::Connection& c) {
            c.ExecScript("CREATE DATABASE " + dbName);
        });
        std::string url = pg->Url();
        url = url.substr(0, url.rfind('/') + 1) + dbName;
        Cluster cluster(url, services, dir);
        if (!cluster.Port()) {
            std::fprintf(stderr, "bench_cluster: the cluster of %d did not come up (see %s)\n",
                         services, dir.c_str());
            status = 1;
            break;
        }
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
        // The best of a few rounds: the machine is shared, and a figure
        // taken while something else ran says little.
        std::map<std::string, Rate> best;
        for (int round = 0; round < ROUNDS; ++round)
            for (const std::string& op : ops) {
                const Rate rate = Measure(cluster.Port(), postmaster, cluster, requests[op]);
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
            std::printf("%-18s %9d %9.0f %7.2fx %9.2f %14.2f %15.2f %8.0f%%%s\n", op.c_str(),
                        services, rate.perSecond,
                        rate.perSecond / std::max(1.0, baseline[op].perSecond), rate.pgCores,
                        rate.serviceCores, rate.balancerCores,
                        total > 0 ? 100 * rate.pgCores / total : 0, failed.c_str());
            std::fflush(stdout);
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
            }
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    return status;
}
