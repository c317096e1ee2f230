// The service at its edges, as a real process on loopback: 10,000 idle
// keep-alive connections and 2,000 slowloris clients held open while
// /healthz and a device login are timed; its threads and its memory per idle
// connection; 10,000 held long polls woken by one message; and throughput
// side by side with Debian's nginx (one worker process: one event loop, as
// the service has) serving a small static file, with the same load generator
// at 16, 256 and 1,024 connections, in rounds that take turns (the median
// round is the figure; the note gives the spread, where the CPU went and the
// machine's load). Leaves out: TLS, a load balancer, more than one
// instance, PostgreSQL (bench_cluster has those).
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/ClosedLoopLoad.h"
#include "bench/support/CpuUse.h"
#include "bench/support/Figure.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FreePort.h"
#include "tests/support/ServiceProcess.h"

namespace {

using benchsupport::PrintFigure;
using benchsupport::PrintInfo;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* GAME = "bench-game";
constexpr const char* KEY = "bench-key";
constexpr int WORKERS = 8;
constexpr int IDLE = 10'000;
constexpr int SLOWLORIS = 2'000;
constexpr int POLLERS = 2'500;
constexpr int POLLS_EACH = 4;

bool g_failed = false;

void Failed(const std::string& name, const std::string& why) {
    std::printf("FIGURE %s 0 - - - FAILED: %s\n", name.c_str(), why.c_str());
    std::fflush(stdout);
    g_failed = true;
}

// QUORVEL_BENCH_CONNECTIONS_PARTS=edges,polls,nginx runs only those parts
// (for a look at one thing); unset, all of them.
bool PartWanted(const std::string& part) {
    const char* parts = std::getenv("QUORVEL_BENCH_CONNECTIONS_PARTS");
    if (!parts || !*parts)
        return true;
    const std::string list = std::string(",") + parts + ",";
    return list.find("," + part + ",") != std::string::npos;
}

// QUORVEL_BENCH_CONNECTIONS_COUNTS=1024 measures the side by side at those
// connection counts only; unset, at 16, 256 and 1,024.
std::vector<int> Counts() {
    const char* text = std::getenv("QUORVEL_BENCH_CONNECTIONS_COUNTS");
    std::vector<int> counts;
    for (const char* at = text ? text : ""; *at;) {
        char* end = nullptr;
        const long n = std::strtol(at, &end, 10);
        if (end == at)
            break;
        if (n > 0)
            counts.push_back(static_cast<int>(n));
        at = *end == ',' ? end + 1 : end;
    }
    if (counts.empty())
        counts = {16, 256, 1024};
    return counts;
}

void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A line of /proc/PID/status as a number ("VmRSS" in KiB, "Threads").
long StatusField(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

double Percentile99(std::vector<double> values) {
    if (values.empty())
        return 0;
    auto nth = values.begin() + static_cast<std::ptrdiff_t>(values.size() * 99 / 100);
    std::nth_element(values.begin(), nth, values.end());
    return *nth;
}

std::unique_ptr<httplib::Client> Client(int port) {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    c->set_keep_alive(true);
    c->set_connection_timeout(10);
    c->set_read_timeout(30);
    return c;
}

std::string DeviceLoginBody(const std::string& device) {
    return json{{"device_id", device}, {"env", 2}, {"game_id", GAME}, {"public_key", KEY},
                {"platform", 8}}
        .dump();
}

// Reads one whole answer from a blocking socket; its status, or 0.
int ReadStatus(int fd, std::chrono::milliseconds limit) {
    std::string in;
    char buffer[8192];
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 1))) != 1)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return 0;
        in.append(buffer, static_cast<size_t>(n));
        int status = 0;
        if (benchsupport::AnswerEnd(in, status) > 0)
            return status;
    }
    return 0;
}

// 10,000 connections that each had one answer and now sit idle.
std::vector<int> OpenIdle(int port, int count) {
    std::vector<int> fds;
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n";
    for (int i = 0; i < count; ++i) {
        const int fd = benchsupport::ConnectLoopback(port, false);
        if (fd < 0)
            break;
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0 ||
            ReadStatus(fd, 10s) != 200) {
            ::close(fd);
            break;
        }
        fds.push_back(fd);
    }
    return fds;
}

// Clients that send a head one byte every two seconds and never finish it;
// each one the service closes comes back at once.
class Slowloris {
public:
    Slowloris(int port, int count) : m_port(port) {
        for (int i = 0; i < count; ++i)
            m_fds.push_back(Open());
        m_thread = std::thread([this] { Drip(); });
    }
    ~Slowloris() {
        m_stop = true;
        m_thread.join();
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }
    long Reconnects() const { return m_reconnects; }

private:
    int Open() {
        const int fd = benchsupport::ConnectLoopback(m_port, true);
        const std::string start = "GET /healthz HTTP/1.1\r\nHost: a\r\nX-Slow: ";
        if (fd >= 0)
            [[maybe_unused]] auto n = ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        return fd;
    }
    void Drip() {
        size_t next = 0;
        // A twentieth of them every 100 ms: one byte each every 2 s.
        const size_t slice = std::max<size_t>(1, m_fds.size() / 20);
        while (!m_stop) {
            for (size_t k = 0; k < slice; ++k, ++next) {
                int& fd = m_fds[next % m_fds.size()];
                char sink[4096];
                const bool closed = fd < 0 || ::recv(fd, sink, sizeof sink, 0) == 0 ||
                                    ::send(fd, "a", 1, MSG_NOSIGNAL) < 0;
                if (closed) {
                    if (fd >= 0)
                        ::close(fd);
                    fd = Open();
                    ++m_reconnects;
                }
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    int m_port;
    std::vector<int> m_fds;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_reconnects{0};
};

void EdgesUnderLoad(testsupport::ServiceProcess& service) {
    const int port = service.port();
    const pid_t pid = service.pid();
    auto warm = Client(port);
    for (int i = 0; i < 200; ++i)
        warm->Get("/healthz");
    warm->Post("/v1/auth/device", DeviceLoginBody("warm"), "application/json");
    const long rssBefore = StatusField(pid, "VmRSS");
    std::vector<int> idle = OpenIdle(port, IDLE);
    const long rssAfter = StatusField(pid, "VmRSS");
    if (static_cast<int>(idle.size()) < IDLE)
        Failed("connections.idle_opened", std::to_string(idle.size()) + " of " +
                                              std::to_string(IDLE) + " idle connections opened");
    PrintFigure("connections.memory_per_idle_connection",
                idle.empty() ? 0 : static_cast<double>(rssAfter - rssBefore) / idle.size(), "KiB",
                "<=", 8, std::to_string(idle.size()) + " idle keep-alive connections, RSS growth");
    {
        Slowloris slow(port, SLOWLORIS);
        std::this_thread::sleep_for(2s);
        auto client = Client(port);
        std::vector<double> health, login;
        int errors = 0;
        for (int i = 0; i < 2000; ++i) {
            const auto start = Clock::now();
            auto r = client->Get("/healthz");
            health.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            errors += r && r->status == 200 ? 0 : 1;
        }
        for (int i = 0; i < 300; ++i) {
            const auto start = Clock::now();
            auto r = client->Post("/v1/auth/device", DeviceLoginBody("edge-" + std::to_string(i)),
                                  "application/json");
            login.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            errors += r && r->status == 200 ? 0 : 1;
        }
        const long threads = StatusField(pid, "Threads");
        const std::string under = std::to_string(idle.size()) + " idle + " +
                                  std::to_string(SLOWLORIS) + " slowloris connections";
        if (errors > 0)
            Failed("connections.edges_errors", std::to_string(errors) + " requests failed, " + under);
        PrintFigure("connections.healthz_p99_under_edges", Percentile99(health), "ms", "<=", 50,
                    under);
        PrintFigure("connections.device_login_p99_under_edges", Percentile99(login), "ms", "<=", 100,
                    under);
        PrintFigure("connections.threads_under_edges", static_cast<double>(threads), "threads", "<=",
                    WORKERS + 4, "pool of " + std::to_string(WORKERS) + ", " + under);
        PrintInfo("connections.slowloris_reconnects", static_cast<double>(slow.Reconnects()),
                  "count", "closed at the head deadline and reopened");
    }
    for (int fd : idle)
        ::close(fd);
}

// The message cursor the polls start from, and one page session per player.
std::vector<std::string> GuestSessions(int port, int count) {
    std::vector<std::string> tokens(static_cast<size_t>(count));
    std::vector<std::thread> pool;
    for (int t = 0; t < 8; ++t) {
        pool.emplace_back([&, t] {
            auto client = Client(port);
            for (int i = t; i < count; i += 8) {
                auto r = client->Post(
                    "/page/auth/guest",
                    json{{"game_id", GAME}, {"public_key", KEY},
                         {"device_id", "poller-" + std::to_string(i)},
                         {"display_name", "Poller" + std::to_string(i)}}
                        .dump(),
                    "application/json");
                if (r && r->status == 200)
                    tokens[static_cast<size_t>(i)] = json::parse(r->body).value("token", "");
            }
        });
    }
    for (auto& t : pool)
        t.join();
    return tokens;
}

double WaitingPolls(httplib::Client& client) {
    auto r = client.Get("/metrics");
    if (!r)
        return -1;
    const std::string name = "quorvel_page_waiting_polls ";
    const size_t at = r->body.find("\n" + name);
    return at == std::string::npos ? -1 : std::atof(r->body.c_str() + at + 1 + name.size());
}

void HeldPolls(testsupport::ServiceProcess& service) {
    const int port = service.port();
    const auto tokens = GuestSessions(port, POLLERS);
    for (const auto& t : tokens)
        if (t.empty()) {
            Failed("connections.held_polls", "a guest login failed");
            return;
        }
    auto client = Client(port);
    auto first = client->Get("/page/chat/poll?wait=0&channels=general",
                             {{"Authorization", "Bearer " + tokens[0]}});
    if (!first || first->status != 200) {
        Failed("connections.held_polls", "the first poll failed");
        return;
    }
    const int64_t cursor = json::parse(first->body)["cursor"]["after"];
    const int all = POLLERS * POLLS_EACH;
    std::vector<int> fds;
    // In waves, as pages come: a burst of all at once would meet the
    // worker queue's bound (503 with Retry-After, by design).
    constexpr int WAVE = 500;
    double waiting = 0;
    const auto until = Clock::now() + 60s;
    while (static_cast<int>(fds.size()) < all && Clock::now() < until) {
        const int upTo = std::min<int>(all, static_cast<int>(fds.size()) + WAVE);
        for (int i = static_cast<int>(fds.size()); i < upTo; ++i) {
            const int fd = benchsupport::ConnectLoopback(port, false);
            if (fd < 0)
                break;
            const std::string request =
                "GET /page/chat/poll?wait=1&notices_after=0&channels=general&after=" +
                std::to_string(cursor) + " HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer " +
                tokens[static_cast<size_t>(i / POLLS_EACH)] + "\r\n\r\n";
            [[maybe_unused]] auto n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            fds.push_back(fd);
        }
        while ((waiting = WaitingPolls(*client)) < static_cast<double>(fds.size()) &&
               Clock::now() < until)
            std::this_thread::sleep_for(20ms);
        if (waiting < static_cast<double>(fds.size()))
            break;
    }
    if (waiting < all) {
        Failed("connections.held_polls", "only " + std::to_string(static_cast<long>(waiting)) +
                                             " of " + std::to_string(all) + " polls were held");
        for (int fd : fds)
            ::close(fd);
        return;
    }
    const long rss = StatusField(service.pid(), "VmRSS");
    const auto sent = Clock::now();
    auto r = client->Post("/page/chat/send",
                          {{"Authorization", "Bearer " + tokens[0]}},
                          json{{"channel_id", "general"}, {"message", "to all"}}.dump(),
                          "application/json");
    if (!r || r->status != 200) {
        Failed("connections.held_polls", "the message was not taken");
        return;
    }
    // Every poll's answer, in the order they come.
    std::vector<double> delays;
    int lost = 0;
    for (int fd : fds) {
        const int status = ReadStatus(fd, 10s);
        if (status == 200)
            delays.push_back(std::chrono::duration<double>(Clock::now() - sent).count());
        else
            ++lost;
        ::close(fd);
    }
    const double last = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
    const std::string what = std::to_string(all) + " held polls of " + std::to_string(POLLERS) +
                             " players, one message to all";
    PrintFigure("connections.held_polls_unanswered", lost, "polls", "<=", 0, what);
    PrintFigure("connections.held_polls_last_answer", last, "s", "<=", 2, what);
    PrintFigure("connections.held_polls_p99_answer", Percentile99(delays), "s", "<=", 1, what);
    PrintInfo("connections.held_polls_rss", static_cast<double>(rss) / 1024, "MiB",
              "service RSS with " + std::to_string(all) + " polls held");
}

// nginx serving one small file on a free port, as a child process of ours.
class Nginx {
public:
    explicit Nginx(const std::filesystem::path& dir) {
        const char* binary = "/usr/sbin/nginx";
        if (!std::filesystem::exists(binary))
            return;
        m_port = testsupport::FreeLoopbackPort();
        std::filesystem::create_directories(dir / "www");
        std::ofstream(dir / "www" / "healthz") << R"({"status":"ok"})";
        std::ofstream conf(dir / "nginx.conf");
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << (dir / "nginx.pid").string()
             << ";\nerror_log " << (dir / "nginx.err").string() << ";\nevents { worker_connections 4096; }\n"
             << "http { access_log off; keepalive_requests 1000000; "
             << "client_body_temp_path " << (dir / "tmp").string() << "; "
             << "server { listen 127.0.0.1:" << m_port << " backlog=4096; root " << (dir / "www").string()
             << "; } }\n";
        conf.close();
        m_process = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{binary, "-p", dir.string(), "-c", (dir / "nginx.conf").string()});
        // Ready once it answers.
        const auto until = Clock::now() + 10s;
        while (Clock::now() < until) {
            httplib::Client c("127.0.0.1", m_port);
            if (auto r = c.Get("/healthz"); r && r->status == 200)
                return;
            std::this_thread::sleep_for(50ms);
        }
        m_port = 0;
    }
    ~Nginx() {
        if (m_process)
            m_process->Kill();
    }
    int Port() const { return m_port; }
    pid_t Pid() const { return m_process ? m_process->pid() : -1; }

private:
    int m_port = 0;
    std::unique_ptr<testsupport::ChildProcess> m_process;
};

// One run of the load generator against one server, and where the CPU went
// meanwhile: the server's, the generator's own and the rest of the machine's.
struct Run {
    benchsupport::LoadResult load;
    double serverCores = 0;
    double generatorCores = 0;
    double otherCores = 0;
};

Run Measure(int port, pid_t server, const std::string& request, int connections) {
    constexpr int THREADS = 4;
    constexpr double SECONDS = 3;
    auto serverCpu = [server] {
        return benchsupport::ProcessCpuSeconds([server](pid_t p, pid_t) { return p == server; });
    };
    const double server0 = serverCpu(), self0 = benchsupport::SelfCpuSeconds();
    const auto busy0 = benchsupport::BusySeconds();
    Run run;
    run.load = benchsupport::RunClosedLoop(port, request, connections, THREADS, SECONDS);
    run.serverCores = (serverCpu() - server0) / SECONDS;
    run.generatorCores = (benchsupport::SelfCpuSeconds() - self0) / SECONDS;
    const double machine = benchsupport::BusyBetween(busy0, benchsupport::BusySeconds(), {}) / SECONDS;
    run.otherCores = std::max(0.0, machine - run.serverCores - run.generatorCores);
    return run;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

std::string Text(double value, int decimals = 2) {
    char out[32];
    std::snprintf(out, sizeof out, "%.*f", decimals, value);
    return out;
}

std::string SpreadText(const Spread& s, int decimals = 2) {
    return Text(s.min, decimals) + "/" + Text(s.median, decimals) + "/" + Text(s.max, decimals);
}

// The machine's one-minute load average.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

void SideBySide(testsupport::ServiceProcess& service, const std::filesystem::path& dir) {
    Nginx nginx(dir / "nginx");
    if (nginx.Port() == 0) {
        Failed("connections.nginx", "nginx (/usr/sbin/nginx) did not start");
        return;
    }
    auto client = Client(service.port());
    auto login = client->Post("/v1/auth/device", DeviceLoginBody("side-by-side"), "application/json");
    if (!login || login->status != 200) {
        Failed("connections.side_by_side", "no device login");
        return;
    }
    const std::string token = json::parse(login->body).value("accessToken", "");
    const std::string health = "GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n";
    const std::string authed = std::string("GET /v1/saves?game_id=") + GAME + "&public_key=" + KEY +
                               "&collection=bench HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer " +
                               token + "\r\n\r\n";
    // The machine is shared and its load comes and goes: each count is
    // measured in rounds, nginx and the service in turn within each, and
    // the figure is the median round (min/median/max in the note).
    constexpr int ROUNDS = 3;
    for (int connections : Counts()) {
        std::vector<double> healthRatio, savesRatio, healthP99, nginxP99, nginxRate, healthRate, savesRate;
        std::vector<double> serverCores, generatorCores, otherCores, nginxCores;
        long healthErrors = 0, savesErrors = 0, healthRequests = 0;
        bool anchorAnswered = true;
        for (int round = 0; round < ROUNDS; ++round) {
            const Run anchor = Measure(nginx.Port(), nginx.Pid(), health, connections);
            const Run ours = Measure(service.port(), service.pid(), health, connections);
            const Run saves = Measure(service.port(), service.pid(), authed, connections);
            const double base = anchor.load.perSecond;
            anchorAnswered = anchorAnswered && base > 0 && anchor.load.errors == 0;
            healthRatio.push_back(base > 0 ? ours.load.perSecond / base : 0);
            savesRatio.push_back(base > 0 ? saves.load.perSecond / base : 0);
            healthP99.push_back(ours.load.p99Ms);
            nginxP99.push_back(anchor.load.p99Ms);
            nginxRate.push_back(base);
            healthRate.push_back(ours.load.perSecond);
            savesRate.push_back(saves.load.perSecond);
            serverCores.push_back(ours.serverCores);
            nginxCores.push_back(anchor.serverCores);
            generatorCores.push_back(ours.generatorCores);
            otherCores.push_back(ours.otherCores);
            healthErrors += ours.load.errors;
            savesErrors += saves.load.errors;
            healthRequests += ours.load.requests;
        }
        const std::string c = std::to_string(connections);
        if (!anchorAnswered) {
            // Without the anchor there is no ratio to give.
            Failed("connections.healthz_vs_nginx_" + c, "nginx failed requests or answered none");
            Failed("connections.authed_get_vs_nginx_" + c, "nginx failed requests or answered none");
            continue;
        }
        const std::string machine = "; machine: load " + LoadAverage() + ", other programs " +
                                    SpreadText(SpreadOf(otherCores), 1) + " cores";
        const std::string anchorNote = c + " connections, " + std::to_string(ROUNDS) +
                                       " rounds min/median/max; nginx " + SpreadText(SpreadOf(nginxRate), 0) +
                                       "/s p99 " + SpreadText(SpreadOf(nginxP99)) + " ms on " +
                                       SpreadText(SpreadOf(nginxCores)) + " cores";
        PrintFigure("connections.healthz_vs_nginx_" + c, SpreadOf(healthRatio).median, "x", ">=", 0.8,
                    anchorNote + "; /healthz " + SpreadText(SpreadOf(healthRate), 0) + "/s, ratio " +
                        SpreadText(SpreadOf(healthRatio)) + ", service " + SpreadText(SpreadOf(serverCores)) +
                        " cores, load generator " + SpreadText(SpreadOf(generatorCores)) + " cores" + machine);
        PrintFigure("connections.healthz_p99_" + c, SpreadOf(healthP99).median, "ms", "<=", 10,
                    c + " connections, p99 of each round " + SpreadText(SpreadOf(healthP99)) + " ms; nginx " +
                        SpreadText(SpreadOf(nginxP99)) + " ms" + machine);
        PrintFigure("connections.healthz_errors_" + c, static_cast<double>(healthErrors), "count", "<=", 0,
                    c + " connections, " + std::to_string(healthRequests) + " requests in " +
                        std::to_string(ROUNDS) + " rounds");
        PrintFigure("connections.authed_get_vs_nginx_" + c, SpreadOf(savesRatio).median, "x", ">=", 0.5,
                    anchorNote + "; GET /v1/saves " + SpreadText(SpreadOf(savesRate), 0) + "/s, ratio " +
                        SpreadText(SpreadOf(savesRatio)) + ", errors " + std::to_string(savesErrors) + machine);
    }
}

}  // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();
    char pattern[] = "/tmp/qvbench-connections-XXXXXX";
    if (!::mkdtemp(pattern)) {
        Failed("connections.run", "no scratch folder");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    std::ofstream(dir / "games.json")
        << json{{"games",
                 {{{"game_id", GAME},
                   {"public_key", KEY},
                   {"page", {{"channels", {"general"}}}},
                   {"leaderboards", {{{"id", "highscores"}, {"name", "High scores"}}}}}}}}
               .dump();
    {
        // QUORVEL_BENCH_DEVSERVER runs another build of the service (to
        // compare two builds in turn on a busy machine).
        const char* other = std::getenv("QUORVEL_BENCH_DEVSERVER");
        testsupport::ServiceProcess service(
            other && *other ? other : QV_DEVSERVER_BINARY, {"--data", (dir / "data").string(), "--games",
                                  (dir / "games.json").string(), "--threads", std::to_string(WORKERS)});
        if (service.port() == 0) {
            Failed("connections.run", "the service did not start: " + service.firstLine);
        } else {
            if (PartWanted("edges"))
                EdgesUnderLoad(service);
            if (PartWanted("polls"))
                HeldPolls(service);
            if (PartWanted("nginx"))
                SideBySide(service, dir);
            service.Stop();
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return g_failed ? 1 : 0;
}
