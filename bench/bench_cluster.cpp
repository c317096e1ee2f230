// Scale-out of the reference service: device logins, loads, saves, score
// reports and leaderboard reads through haproxy with 1, 2 and 4 service
// processes on one PostgreSQL. Prints each rate, its ratio to one service
// and the CPU that PostgreSQL, the services, haproxy, the client threads and
// the whole machine used, to show where the database (or the machine)
// becomes the limit.
//
// Fair on a shared machine: each side runs on cores of its own (two
// services fit on their own; a service left to float would take every idle
// core of the machine, and a second one would only take turns on the same
// cores), every cluster stays up for the whole run, and the sizes take
// turns round by round, so that a ratio compares rates measured seconds
// apart. Rates and ratios are medians over the rounds.
//
// Leaves out: TLS, networks slower than loopback. Other programs on the
// same cores are not kept out, only shown: "machine" is how busy the whole
// machine was, "oth_svc" and "oth_pg" what other programs took of the
// services' and PostgreSQL's cores; a read figure whose cores were crowded
// says that the machine set its limit.
//
// Environment: QUORVEL_BENCH_CLUSTER_SIZES (default "1,2,4"; the ratios
// need 1), QUORVEL_BENCH_CLUSTER_OPS (default every operation),
// QUORVEL_BENCH_CLUSTER_ROUNDS (5), QUORVEL_BENCH_CLUSTER_CLIENTS (64),
// QUORVEL_BENCH_CLUSTER_THREADS (16: each service's workers kept ready and
// pooled connections; every cluster keeps its connections for the whole
// run, within PostgreSQL's 200), QUORVEL_BENCH_CLUSTER_READ_THREADS (each
// service's read workers; default the service's own), QUORVEL_BENCH_CLUSTER_PIN=0 (every side on
// every core), QUORVEL_BENCH_CLUSTER_DIRECT=1 (clients straight to the
// services, without haproxy).
#include <httplib.h>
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
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchCluster.h"
#include "bench/support/ChatFanout.h"
#include "bench/support/CoreSplit.h"
#include "bench/support/CpuUse.h"
#include "bench/support/Figure.h"
#include "bench/support/PgStatements.h"
#include "bench/support/ScoreRowBytes.h"
#include "bench/support/StartupRows.h"
#include "server/db/Database.h"
#include "server/social/BoardSync.h"
#include "tests/server/PostgresCluster.h"

namespace {

namespace fs = std::filesystem;
using benchsupport::BenchCluster;
using benchsupport::CoreSplit;
using benchsupport::Placement;
using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* GAME = "bench-game";
constexpr const char* KEY = "bench-game-key";
constexpr auto PHASE = 1000ms;

struct Rate {
    double perSecond = 0;
    double pgCores = 0;        // CPU-seconds of PostgreSQL per second
    double serviceCores = 0;   // the same for all services together
    double balancerCores = 0;  // the same for haproxy
    double clientCores = 0;    // the same for this program's client threads
    double machineCores = 0;   // busy cores of the whole machine, anyone's
    // What other programs took of the cores given to the services and to
    // PostgreSQL (their busy cores less what those sides used), and how
    // many cores those were; 0 when not pinned.
    double othersOnServices = 0, othersOnPg = 0;
    size_t serviceCoreCount = 0, pgCoreCount = 0;
    double poolWaits = 0;         // share of the services' pool leases that waited
    double leasesPerRequest = 0;  // pooled connections lent per request answered
    int failures = 0;
    int64_t done = 0;  // requests answered and counted
    // The reads beside the counted requests: how many a second, and the
    // 99th percentile of their latency in milliseconds (0 without reads).
    double readsPerSecond = 0;
    double readP99Ms = 0;
};

// What a request answers that succeeded but is not what the figure counts
// (the reads beside the reports).
constexpr int NOT_COUNTED = -200;

using Request = std::function<int(httplib::Client&, int thread)>;

// Milliseconds from a chat message sent through the second service to the
// answer of a poll held on the first, for `count` messages, sorted; empty
// when a poll failed.
std::vector<double> ChatLatencies(BenchCluster& cluster, const std::string& listener,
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

// Runs `request(client, thread)` on `clients` threads (pinned to
// `clientCores`) for PHASE, each thread sending to `portOf(thread)`.
Rate Measure(int clients, const std::function<int(int thread)>& portOf, pid_t postmaster,
             BenchCluster& cluster, const Placement& plan, int services, const Request& request) {
    const std::vector<int>& clientCores = plan.clients;
    std::vector<int> serviceCores;
    for (size_t i = 0; i < static_cast<size_t>(services); ++i)
        for (int cpu : plan.Service(i))
            if (std::find(serviceCores.begin(), serviceCores.end(), cpu) == serviceCores.end())
                serviceCores.push_back(cpu);
    auto pgCpu = [postmaster] {
        return benchsupport::ProcessCpuSeconds([postmaster](pid_t pid, pid_t parent) {
            return pid == postmaster || parent == postmaster;
        });
    };
    std::atomic<bool> stop{false};
    std::atomic<int64_t> done{0};
    std::atomic<int> failures{0};
    std::vector<std::vector<double>> readMs(static_cast<size_t>(clients));
    const double pgBefore = pgCpu(), servicesBefore = cluster.ServiceCpu(),
                 balancerBefore = cluster.BalancerCpu(),
                 clientBefore = benchsupport::SelfCpuSeconds();
    const double leasesBefore = cluster.MetricSum("quorvel_db_pool_leases_total"),
                 waitsBefore = cluster.MetricSum("quorvel_db_pool_waits_total");
    const std::vector<double> busyBefore = benchsupport::BusySeconds();
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t)
        threads.emplace_back([&, t] {
            CoreSplit::PinThisThread(clientCores);
            httplib::Client client("127.0.0.1", portOf(t));
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(10);
            while (!stop) {
                const auto sent = Clock::now();
                const int status = request(client, t);
                if (status == 200)
                    ++done;
                else if (status == NOT_COUNTED)
                    readMs[static_cast<size_t>(t)].push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                else
                    ++failures;
            }
        });
    std::this_thread::sleep_for(PHASE);
    stop = true;
    for (auto& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::vector<double> busyAfter = benchsupport::BusySeconds();
    Rate rate;
    rate.perSecond = static_cast<double>(done) / seconds;
    rate.pgCores = (pgCpu() - pgBefore) / seconds;
    rate.serviceCores = (cluster.ServiceCpu() - servicesBefore) / seconds;
    rate.balancerCores = (cluster.BalancerCpu() - balancerBefore) / seconds;
    rate.clientCores = (benchsupport::SelfCpuSeconds() - clientBefore) / seconds;
    rate.machineCores = benchsupport::BusyBetween(busyBefore, busyAfter, {}) / seconds;
    if (plan.Pinned()) {
        rate.serviceCoreCount = serviceCores.size();
        rate.pgCoreCount = plan.database.size();
        rate.othersOnServices =
            std::max(0.0, benchsupport::BusyBetween(busyBefore, busyAfter, serviceCores) / seconds -
                              rate.serviceCores);
        rate.othersOnPg = std::max(
            0.0, benchsupport::BusyBetween(busyBefore, busyAfter, plan.database) / seconds -
                     rate.pgCores);
    }
    const double leases = cluster.MetricSum("quorvel_db_pool_leases_total") - leasesBefore;
    const double waits = cluster.MetricSum("quorvel_db_pool_waits_total") - waitsBefore;
    rate.poolWaits = leases > 0 ? waits / leases : 0;
    rate.leasesPerRequest = done > 0 ? leases / static_cast<double>(done) : 0;
    rate.failures = failures.load();
    rate.done = done.load();
    std::vector<double> reads;
    for (const auto& some : readMs)
        reads.insert(reads.end(), some.begin(), some.end());
    if (!reads.empty()) {
        std::sort(reads.begin(), reads.end());
        rate.readsPerSecond = static_cast<double>(reads.size()) / seconds;
        rate.readP99Ms = reads[std::min(reads.size() - 1, reads.size() * 99 / 100)];
    }
    return rate;
}

// One cluster of the run and what its client threads send: per thread a
// backend token, a page session, a saved slot, and a count of its requests
// that goes on from round to round (so that score reports stay new bests
// under keys of their own).
struct Side {
    int services = 0;
    std::string url;  // its database
    std::unique_ptr<BenchCluster> cluster;
    std::vector<std::string> tokens, pages;
    std::vector<int64_t> sent;
    std::map<std::string, Request> requests;
    std::map<std::string, std::vector<Rate>> rounds;  // by operation, in round order
};

// Signs the client threads in and makes their requests; false when the
// cluster did not answer.
bool Prepare(Side& side, int clients) {
    side.tokens.assign(static_cast<size_t>(clients), "");
    side.pages.assign(static_cast<size_t>(clients), "");
    side.sent.assign(static_cast<size_t>(clients), 0);
    httplib::Client setup("127.0.0.1", side.cluster->Port());
    for (int t = 0; t < clients; ++t) {
        json body = {{"device_id", "bench-" + std::to_string(t)},
                     {"env", 2},
                     {"platform", 8},
                     {"game_id", GAME},
                     {"public_key", KEY}};
        auto r = setup.Post("/v1/auth/device", body.dump(), "application/json");
        side.tokens[t] = r && r->status == 200 ? json::parse(r->body).value("accessToken", "") : "";
        body.erase("env");
        auto p = setup.Post("/page/auth/guest", body.dump(), "application/json");
        side.pages[t] = p && p->status == 200 ? json::parse(p->body).value("token", "") : "";
        json save = {
            {"collection", "c"}, {"key", "k"}, {"value", "v"}, {"env", 2}, {"platform", 8}};
        setup.Post("/v1/saves",
                   {{"Authorization", "Bearer " + side.tokens[t]}, {"data-version", "-1"}},
                   save.dump(), "application/json");
        if (side.tokens[t].empty() || side.pages[t].empty())
            return false;
    }
    const std::string ident =
        std::string("env=2&platform=8&game_id=") + GAME + "&public_key=" + KEY;
    Side* s = &side;
    side.requests = {
        {"device_login",
         [s](httplib::Client& c, int t) {
             const int64_t i = s->sent[t]++;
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
         [s, ident](httplib::Client& c, int t) {
             auto r = c.Get(("/v1/saves?collection=c&key=k&" + ident).c_str(),
                            {{"Authorization", "Bearer " + s->tokens[t]}});
             return r ? r->status : 0;
         }},
        {"save",
         [s](httplib::Client& c, int t) {
             json body = {{"collection", "c"},
                          {"key", "k"},
                          {"value", s->sent[t]++},
                          {"env", 2},
                          {"platform", 8}};
             auto r = c.Post("/v1/saves",
                             {{"Authorization", "Bearer " + s->tokens[t]}, {"data-version", "-1"}},
                             body.dump(), "application/json");
             return r ? r->status : 0;
         }},
        {"score_report",
         [s](httplib::Client& c, int t) {
             const int64_t i = ++s->sent[t];
             json body = {{"leaderboard_id", "highscores"},
                          {"score", i},
                          {"report_key", "r" + std::to_string(i)}};
             auto r =
                 c.Post("/page/leaderboards/report", {{"Authorization", "Bearer " + s->pages[t]}},
                        body.dump(), "application/json");
             return r ? r->status : 0;
         }},
        {"leaderboard_read",
         [s](httplib::Client& c, int t) {
             auto r = c.Get("/page/leaderboards/highscores",
                            {{"Authorization", "Bearer " + s->pages[t]}});
             return r ? r->status : 0;
         }},
    };
    // Reports (every one a new best on the one board) with as many threads
    // reading the board beside them; only the reports count.
    const int reporters = clients;
    side.requests["score_report_with_reads"] = [s, reporters](httplib::Client& c, int t) {
        if (t < reporters)
            return s->requests.at("score_report")(c, t);
        auto r = c.Get("/page/leaderboards/highscores",
                       {{"Authorization", "Bearer " + s->pages[t - reporters]}});
        return r && r->status == 200 ? NOT_COUNTED : r ? r->status : 0;
    };
    return true;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The round whose rate is the median one, for its CPU columns.
Rate MedianRound(std::vector<Rate> rounds) {
    if (rounds.empty())
        return {};
    std::sort(rounds.begin(), rounds.end(),
              [](const Rate& a, const Rate& b) { return a.perSecond < b.perSecond; });
    return rounds[(rounds.size() - 1) / 2];
}

// The median over the rounds of the rate of `side` over the rate of one
// service in the same round.
double MedianRatio(const std::vector<Rate>& side, const std::vector<Rate>& one) {
    std::vector<double> ratios;
    for (size_t r = 0; r < side.size() && r < one.size(); ++r)
        if (one[r].perSecond > 0)
            ratios.push_back(side[r].perSecond / one[r].perSecond);
    return Median(ratios);
}

// Whether other programs took so much of a side's cores in `rate` that the
// rate says more about them than about the code: a quarter of the
// services' or of PostgreSQL's cores, or (not pinned) nine tenths of the
// machine.
bool Crowded(const Rate& rate, double machineCores) {
    if (rate.serviceCoreCount == 0)
        return rate.machineCores >= 0.9 * machineCores;
    return rate.othersOnServices >= 0.25 * static_cast<double>(rate.serviceCoreCount) ||
           rate.othersOnPg >= 0.25 * static_cast<double>(rate.pgCoreCount);
}

// A read figure: a ratio of 2 services is held to its target. Where other
// programs crowded the cores of either run, the note says that the machine,
// not the code, set the limit.
void PrintScaling(const std::string& op, int services, double ratio, const Rate& rate,
                  const Rate& one, const std::string& layout, double machineCores) {
    char note[700];
    std::snprintf(note, sizeof note,
                  "%s, %d services vs 1 on one PostgreSQL, median of paired rounds; %s; other "
                  "programs took %.1f and %.1f cores of the services' %zu and %zu, %.1f and %.1f "
                  "of PostgreSQL's %zu; machine busy %.1f and %.1f of %.0f%s",
                  op == "load" ? "loads" : "leaderboard reads", services, layout.c_str(),
                  one.othersOnServices, rate.othersOnServices, one.serviceCoreCount,
                  rate.serviceCoreCount, one.othersOnPg, rate.othersOnPg, rate.pgCoreCount,
                  one.machineCores, rate.machineCores, machineCores,
                  Crowded(one, machineCores) || Crowded(rate, machineCores)
                      ? ": limited by this machine, not by the code"
                      : "");
    const std::string name = "cluster." + op + "_" + std::to_string(services) + "_vs_1";
    if (services == 2)
        benchsupport::PrintFigure(name, ratio, "x", ">=", 1.7, note);
    else
        benchsupport::PrintInfo(name, ratio, "x", note);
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

int Setting(const char* name, int fallback, int low, int high) {
    const char* text = std::getenv(name);
    return text && *text ? std::clamp(std::atoi(text), low, high) : fallback;
}

std::string Layout(const Placement& plan) {
    if (!plan.Pinned())
        return "not pinned: every side on every core";
    return "cores: clients " + CoreSplit::Text(plan.clients) + ", haproxy " +
           CoreSplit::Text(plan.balancer) + ", PostgreSQL " + CoreSplit::Text(plan.database) +
           ", services " + std::to_string(plan.perService) + " each of " +
           CoreSplit::Text(plan.servicePool);
}

// The load of the whole machine (1, 5 and 15 minutes), for the notes.
std::string MachineLoad() {
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[120];
    std::snprintf(text, sizeof text, "machine load %.1f/%.1f/%.1f", one, five, fifteen);
    return text;
}

// New bests a second on one board (every report a new best, report_interval_ms
// 0), alone and with as many threads reading the board beside them.
// What other programs took of the services' and PostgreSQL's cores in the
// median round of `rounds`, and whether that crowded them.
std::string Crowding(const std::vector<Rate>& rounds, double machineCores) {
    const Rate mid = MedianRound(rounds);
    char text[200];
    std::snprintf(text, sizeof text,
                  "other programs took %.1f of the services' %zu cores and %.1f of PostgreSQL's "
                  "%zu%s",
                  mid.othersOnServices, mid.serviceCoreCount, mid.othersOnPg, mid.pgCoreCount,
                  Crowded(mid, machineCores) ? ": limited by this machine, not by the code" : "");
    return text;
}

void HotBoardFigures(const std::vector<Side>& sides, const std::vector<std::string>& ops,
                     const std::string& load, double machineCores) {
    auto has = [&](const char* op) { return std::find(ops.begin(), ops.end(), op) != ops.end(); };
    if (!has("score_report"))
        return;
    for (const Side& side : sides) {
        std::vector<double> alone;
        for (const Rate& r : side.rounds.at("score_report"))
            alone.push_back(r.perSecond);
        const double rate = Median(alone);
        const std::string name = "cluster.hot_board_new_bests_" + std::to_string(side.services);
        const std::string note = std::to_string(side.services) +
                                 " services on one PostgreSQL, one board, every report a new best; " +
                                 load + "; " +
                                 Crowding(side.rounds.at("score_report"), machineCores);
        if (side.services == 4)
            benchsupport::PrintFigure(name, rate, "per_s", ">=", 5000, note);
        else
            benchsupport::PrintInfo(name, rate, "per_s", note);
        if (!has("score_report_with_reads"))
            continue;
        std::vector<double> beside;
        for (const Rate& r : side.rounds.at("score_report_with_reads"))
            beside.push_back(r.perSecond);
        const double share = rate > 0 ? Median(beside) / rate : 0;
        const std::string shareName =
            "cluster.hot_board_with_readers_share_" + std::to_string(side.services);
        const std::string shareNote = "new bests a second with as many threads reading the board "
                                      "beside them, over those alone; " + load + "; " +
                                      Crowding(side.rounds.at("score_report_with_reads"),
                                               machineCores);
        if (side.services == 4)
            benchsupport::PrintFigure(shareName, share, "x", ">=", 0.7, shareNote);
        else
            benchsupport::PrintInfo(shareName, share, "x", shareNote);
        // What the readers got meanwhile: reads must still be served under
        // a flood of reports.
        std::vector<double> reads, p99s;
        for (const Rate& r : side.rounds.at("score_report_with_reads")) {
            reads.push_back(r.readsPerSecond);
            p99s.push_back(r.readP99Ms);
        }
        const std::string readNote = "the threads reading the board beside as many reporting, " +
                                     std::to_string(side.services) +
                                     " services, median of the rounds; " + load;
        benchsupport::PrintInfo("cluster.hot_board_readers_reads_" + std::to_string(side.services),
                                Median(reads), "per_s", readNote);
        // Starved reads would show here first: held to a bound at 4 services.
        const std::string p99Name =
            "cluster.hot_board_readers_read_p99_" + std::to_string(side.services);
        if (side.services == 4)
            benchsupport::PrintFigure(p99Name, Median(p99s), "ms", "<=", 50, readNote);
        else
            benchsupport::PrintInfo(p99Name, Median(p99s), "ms", readNote);
    }
}

// WAL per score report, `unlogged` with the change log as the service
// keeps it, beside a baseline measured now with the log written to WAL.
void WalFigures(Side& side, int clients, pid_t postmaster, const Placement& plan, double unlogged,
                const std::string& load) {
    auto persistence = [&](const char* how) {
        devserver::Database::Open(side.url, 1)->With([&](devserver::Connection& c) {
            for (const std::string& table : devserver::social::BoardSync::CHANGES.Tables())
                c.ExecScript("ALTER TABLE " + table + " SET " + how);
        });
    };
    persistence("LOGGED");
    const double before = benchsupport::WalBytes(side.url);
    const Rate rate = Measure(clients, [&](int) { return side.cluster->Port(); }, postmaster,
                              *side.cluster, plan, side.services, side.requests.at("score_report"));
    const double after = benchsupport::WalBytes(side.url);
    persistence("UNLOGGED");
    const std::string note = std::to_string(side.services) +
                             " services, every report a new best, the whole PostgreSQL "
                             "cluster's WAL; " + load;
    benchsupport::PrintInfo("cluster.wal_bytes_per_report", unlogged, "B", note);
    if (before < 0 || after < 0 || rate.done == 0)
        return;
    const double logged = (after - before) / static_cast<double>(rate.done);
    benchsupport::PrintInfo("cluster.wal_bytes_per_report_logged_change_log", logged, "B",
                            "the baseline, measured now: the change log written to WAL; " + note);
}

// Statements PostgreSQL ran per score report (BEGIN and COMMIT counted), the
// reports of all client threads at once, then with as many threads reading
// beside them; the busiest statements of that run are listed, the
// statements counted per report still.
void StatementFigures(Side& side, int clients, pid_t postmaster, const Placement& plan,
                      const std::string& load) {
    for (const char* op : {"score_report", "score_report_with_reads"}) {
        const bool reads = std::string(op) == "score_report_with_reads";
        if (reads)
            benchsupport::ResetStatementCounts(side.url);
        const double before = benchsupport::StatementCalls(side.url);
        const double walBefore = benchsupport::WalBytes(side.url);
        const Rate rate = Measure(reads ? 2 * clients : clients,
                                  [&](int) { return side.cluster->Port(); }, postmaster,
                                  *side.cluster, plan, side.services, side.requests.at(op));
        const double walAfter = benchsupport::WalBytes(side.url);
        const double after = benchsupport::StatementCalls(side.url);
        if (!reads && walBefore >= 0 && walAfter >= 0 && rate.done > 0)
            WalFigures(side, clients, postmaster, plan,
                       (walAfter - walBefore) / static_cast<double>(rate.done), load);
        if (before < 0 || after < 0 || rate.done == 0)
            return;
        const std::string name =
            reads ? "cluster.statements_per_report_with_reads" : "cluster.statements_per_report";
        benchsupport::PrintInfo(name, (after - before) / static_cast<double>(rate.done),
                                "statements",
                                std::to_string(side.services) + " services, " +
                                    std::to_string(clients) + " reporting threads" +
                                    (reads ? " and as many reading" : "") +
                                    ", from pg_stat_statements; " + load);
        if (reads)
            for (const std::string& line : benchsupport::BusiestStatements(side.url, 10))
                std::printf("  statements with reads, %.0f reports: %s\n",
                            static_cast<double>(rate.done), line.c_str());
    }
}

// One message to 1,000 held polls (QUORVEL_BENCH_CLUSTER_LISTENERS) spread
// over the services: to their channel, then to one of them directly.
bool FanoutFigures(Side& side, const std::string& load) {
    const int count = Setting("QUORVEL_BENCH_CLUSTER_LISTENERS", 1000, 2, 20000);
    std::vector<benchsupport::FanoutListener> listeners;
    httplib::Client setup("127.0.0.1", side.cluster->Port());
    for (int i = 0; i < count; ++i) {
        json body = {{"device_id", "fan-" + std::to_string(i)},
                     {"display_name", "Fan " + std::to_string(i)},
                     {"game_id", GAME},
                     {"public_key", KEY}};
        auto r = setup.Post("/page/auth/guest", body.dump(), "application/json");
        if (!r || r->status != 200) {
            std::printf("chat_fanout: guest %d did not sign in\n", i);
            return false;
        }
        const json answer = json::parse(r->body);
        listeners.push_back({side.cluster->ServicePort(static_cast<size_t>(i % side.services)),
                             answer.value("token", ""), answer["player"].value("quorvel_id", "")});
    }
    const benchsupport::FanoutListener speaker{side.cluster->ServicePort(0), side.pages[0], ""};
    auto waiting = [&] { return side.cluster->MetricSum("quorvel_page_waiting_polls"); };
    const auto channel = benchsupport::ChatFanout(listeners, speaker, "general", 0, side.url, waiting);
    const auto direct = benchsupport::ChatFanout(
        listeners, speaker, "dm:" + listeners.back().quorvelId, count - 1, side.url, waiting);
    std::printf("chat_fanout %d services: %d polls held; channel message: %d answered, last after "
                "%.1f ms, %.0f statements; direct message: %d answered, after %.1f ms, %.0f "
                "statements\n",
                side.services, channel.heldWhenSent, channel.answered, channel.lastAnswerMs,
                channel.statements, direct.answered, direct.lastAnswerMs, direct.statements);
    if (channel.answered != count || direct.answered != 1) {
        std::printf("chat_fanout: a poll the message was for had no answer\n");
        return false;
    }
    const std::string note = std::to_string(count) + " polls held on " +
                             std::to_string(side.services) + " services; " + load;
    benchsupport::PrintFigure("cluster.chat_channel_last_answer", channel.lastAnswerMs, "ms", "<=",
                              1000, "a message to the channel of " + note);
    benchsupport::PrintFigure("cluster.statements_per_channel_message_per_service",
                              channel.statements / side.services, "statements", "<=", 10,
                              "from the send until the last poll had it, " + note);
    benchsupport::PrintFigure("cluster.statements_per_direct_message", direct.statements,
                              "statements", "<=", 20,
                              "from the send until its one poll had it, " + note);
    return true;
}

// Start-up of one service on 10^6 and 10^7 stored rows of one board
// (QUORVEL_BENCH_CLUSTER_STARTUP_ROWS).
bool StartupFigures(testsupport::PostgresCluster& pg, const Placement& plan,
                    const std::string& load) {
    bool ok = true;
    int n = 0;
    for (const std::string& text :
         Chosen("QUORVEL_BENCH_CLUSTER_STARTUP_ROWS", {"1000000", "10000000"})) {
        const int64_t rows = std::atoll(text.c_str());
        if (rows <= 0)
            continue;
        const std::string dbName = "startup" + std::to_string(++n);
        devserver::Database::Open(pg.Url(), 1)->With([&](devserver::Connection& c) {
            c.ExecScript("CREATE DATABASE " + dbName);
        });
        std::string url = pg.Url();
        url = url.substr(0, url.rfind('/') + 1) + dbName;
        char pattern[] = "/tmp/qvbench-startup-XXXXXX";
        const fs::path dir = ::mkdtemp(pattern);
        const double seconds =
            benchsupport::StartupSeconds(QV_DEVSERVER_BINARY, url, rows, dir, plan.Service(0));
        std::error_code ec;
        fs::remove_all(dir, ec);
        if (seconds < 0) {
            std::printf("startup: the service on %lld rows did not come up\n",
                        static_cast<long long>(rows));
            ok = false;
            continue;
        }
        const std::string name = "cluster.startup_" + text + "_rows";
        const std::string note = "one service on PostgreSQL, one board of " + text + " rows; " + load;
        if (rows == 10000000)
            benchsupport::PrintFigure(name, seconds, "s", "<=", 8, note);
        else
            benchsupport::PrintInfo(name, seconds, "s", note);
    }
    return ok;
}

// Bytes a score row takes with its indexes, boards by number beside boards
// by UUID text, at 10^6 rows (QUORVEL_BENCH_CLUSTER_ROW_BYTES_ROWS).
bool ScoreRowFigures(testsupport::PostgresCluster& pg, const std::string& load) {
    const int64_t rows = Setting("QUORVEL_BENCH_CLUSTER_ROW_BYTES_ROWS", 1000000, 1, 100000000);
    devserver::Database::Open(pg.Url(), 1)->With(
        [&](devserver::Connection& c) { c.ExecScript("CREATE DATABASE rowbytes"); });
    std::string url = pg.Url();
    url = url.substr(0, url.rfind('/') + 1) + "rowbytes";
    const std::string note = std::to_string(rows) + " rows of one board, pg_total_relation_size / rows; " + load;
    benchsupport::ScoreRowSizes sizes;
    try {
        sizes = benchsupport::MeasureScoreRowBytes(url, rows);
    } catch (const std::exception& e) {
        benchsupport::PrintFailedFigure("cluster.score_row_bytes", e.what());
        return false;
    }
    if (sizes.byNumber <= 0) {
        benchsupport::PrintFailedFigure("cluster.score_row_bytes", "no rows stored");
        return false;
    }
    benchsupport::PrintFigure("cluster.score_row_bytes", sizes.byNumber, "B", "<=", 120, note);
    benchsupport::PrintInfo("cluster.score_row_bytes_board_uuid_texts", sizes.byText, "B",
                            "the same rows with the board named by its game's and its own UUID texts; " + note);
    return true;
}

}  // namespace

int main() {
    // The split comes first: PostgreSQL starts on its own cores.
    CoreSplit split;
    const char* pin = std::getenv("QUORVEL_BENCH_CLUSTER_PIN");
    const Placement plan = pin && std::string(pin) == "0" ? Placement{} : PlanCores(split);
    const int clients = Setting("QUORVEL_BENCH_CLUSTER_CLIENTS", 64, 1, 1024);
    const int threads = Setting("QUORVEL_BENCH_CLUSTER_THREADS", 16, 1, 64);
    const int rounds = Setting("QUORVEL_BENCH_CLUSTER_ROUNDS", 5, 1, 100);
    const char* directText = std::getenv("QUORVEL_BENCH_CLUSTER_DIRECT");
    const bool direct = directText && std::string(directText) == "1";
    const long machineCores = ::sysconf(_SC_NPROCESSORS_ONLN);
    const std::vector<std::string> ops =
        Chosen("QUORVEL_BENCH_CLUSTER_OPS",
               {"device_login", "load", "save", "score_report", "score_report_with_reads",
                "leaderboard_read"});
    const std::vector<std::string> parts = Chosen(
        "QUORVEL_BENCH_CLUSTER_PARTS", {"chat", "statements", "fanout", "startup", "row_bytes"});
    auto part = [&](const char* name) {
        return std::find(parts.begin(), parts.end(), name) != parts.end();
    };
    std::vector<int> sizes;
    for (const std::string& size : Chosen("QUORVEL_BENCH_CLUSTER_SIZES", {"1", "2", "4"}))
        sizes.push_back(std::clamp(std::atoi(size.c_str()), 1, 16));

    std::string why;
    auto pg = benchsupport::StartOn(plan.database,
                                    [&] { return testsupport::PostgresCluster::Start(why); });
    if (!pg || !fs::exists("/usr/sbin/haproxy")) {
        std::fprintf(stderr, "bench_cluster: needs PostgreSQL and haproxy: %s\n", why.c_str());
        return 1;
    }
    const bool counted =
        benchsupport::StartOn(plan.database, [&] { return benchsupport::LoadStatementCounts(*pg); });
    if (!counted)
        std::printf("bench_cluster: pg_stat_statements did not load: no statement figures\n");
    CoreSplit::PinThisThread(plan.clients);
    const pid_t postmaster = Postmaster(pg->DataDir());
    const std::string layout = Layout(plan);
    std::printf(
        "bench_cluster: %d client threads %s, %d rounds of %.1f s per figure and size, %zu of "
        "the machine's %ld cores\n",
        clients, direct ? "straight to the services" : "through haproxy", rounds,
        std::chrono::duration<double>(PHASE).count(), split.Cores(), machineCores);
    std::printf("bench_cluster: %s (%zu services on cores of their own)\n", layout.c_str(),
                plan.Pinned() ? plan.ServicesAlone() : 0);

    // Every cluster up at once, each on a database of its own, so that the
    // sizes can take turns.
    std::vector<Side> sides(sizes.size());
    std::vector<fs::path> dirs;
    for (size_t i = 0; i < sizes.size(); ++i) {
        Side& side = sides[i];
        side.services = sizes[i];
        char pattern[] = "/tmp/qvbench-cluster-XXXXXX";
        dirs.emplace_back(::mkdtemp(pattern));
        const std::string dbName = "bench" + std::to_string(i + 1);
        devserver::Database::Open(pg->Url(), 1)->With([&](devserver::Connection& c) {
            c.ExecScript("CREATE DATABASE " + dbName);
        });
        std::string url = pg->Url();
        url = url.substr(0, url.rfind('/') + 1) + dbName;
        side.url = url;
        side.cluster = std::make_unique<BenchCluster>(QV_DEVSERVER_BINARY, url, side.services,
                                                      dirs.back(), plan, threads);
        if (!side.cluster->Port() || !Prepare(side, clients)) {
            std::fprintf(stderr, "bench_cluster: the cluster of %d did not come up (see %s)\n",
                         side.services, dirs.back().c_str());
            return 1;
        }
        if (plan.Pinned() && static_cast<size_t>(side.services) > plan.ServicesAlone())
            std::printf("bench_cluster: %d services share the %zu service cores\n", side.services,
                        plan.servicePool.size());
    }

    // Round by round; the order of the sizes turns round every other round,
    // so that a drift of the machine's load meets each size alike.
    for (int round = 0; round < rounds; ++round)
        for (const std::string& op : ops)
            for (size_t k = 0; k < sides.size(); ++k) {
                Side& side = sides[round % 2 ? sides.size() - 1 - k : k];
                auto portOf = [&](int t) {
                    return direct
                               ? side.cluster->ServicePort(static_cast<size_t>(t % side.services))
                               : side.cluster->Port();
                };
                const int threadsOf = op == "score_report_with_reads" ? 2 * clients : clients;
                side.rounds[op].push_back(Measure(threadsOf, portOf, postmaster, *side.cluster,
                                                  plan, side.services, side.requests[op]));
            }

    // CPU in cores: what each side used, how busy the whole machine was, and
    // what other programs took of the services' and PostgreSQL's cores.
    std::printf("%-18s %8s %8s %7s %6s %8s %7s %7s %7s %7s %6s %8s %10s %6s\n", "operation",
                "services", "per_s", "ratio", "pg", "services", "haproxy", "clients", "machine",
                "oth_svc", "oth_pg", "pg_share", "pool_waits", "leases");
    const Side* one = nullptr;
    for (const Side& side : sides)
        if (side.services == 1)
            one = &side;
    for (const Side& side : sides)
        for (const std::string& op : ops) {
            const std::vector<Rate>& all = side.rounds.at(op);
            std::vector<double> perSecond;
            int failures = 0;
            for (const Rate& r : all) {
                perSecond.push_back(r.perSecond);
                failures += r.failures;
            }
            const Rate mid = MedianRound(all);
            const double ratio = one ? MedianRatio(all, one->rounds.at(op)) : 0;
            const double total = mid.pgCores + mid.serviceCores;
            const std::string failed = failures ? " (" + std::to_string(failures) + " failed)" : "";
            std::printf(
                "%-18s %8d %8.0f %6.2fx %6.2f %8.2f %7.2f %7.2f %7.2f %7.2f %6.2f %7.0f%% "
                "%9.0f%% %6.1f%s\n",
                op.c_str(), side.services, Median(perSecond), ratio, mid.pgCores, mid.serviceCores,
                mid.balancerCores, mid.clientCores, mid.machineCores, mid.othersOnServices,
                mid.othersOnPg, total > 0 ? 100 * mid.pgCores / total : 0, 100 * mid.poolWaits,
                mid.leasesPerRequest, failed.c_str());
        }
    std::fflush(stdout);

    int status = 0;
    double chatMax = -1;
    for (Side& side : sides) {
        if (side.services < 2 || !part("chat"))
            continue;
        const auto chat = ChatLatencies(*side.cluster, side.pages[0], side.pages[1], 20);
        if (chat.empty()) {
            std::printf("chat_across_services %d: a poll was not answered\n", side.services);
            status = 1;
            continue;
        }
        std::printf(
            "chat_across_services %9d  send on s2 to poll answer on s1: median %.1f ms, max %.1f "
            "ms (%zu messages; target 1000 ms)\n",
            side.services, chat[chat.size() / 2], chat.back(), chat.size());
        if (side.services == 2)
            chatMax = chat.back();
    }
    if (one)
        for (const Side& side : sides)
            for (const std::string& op : ops)
                if (side.services > 1 && (op == "load" || op == "leaderboard_read"))
                    PrintScaling(op, side.services,
                                 MedianRatio(side.rounds.at(op), one->rounds.at(op)),
                                 MedianRound(side.rounds.at(op)), MedianRound(one->rounds.at(op)),
                                 layout, static_cast<double>(machineCores));
    if (chatMax >= 0)
        benchsupport::PrintFigure("cluster.chat_across_services_max", chatMax, "ms", "<=", 1000,
                                  "a send on one service to the answer of a poll held on another");
    const std::string load = MachineLoad();
    HotBoardFigures(sides, ops, load, static_cast<double>(machineCores));
    if (counted && !sides.empty()) {
        Side* widest = &sides.front();
        for (Side& side : sides)
            if (side.services > widest->services)
                widest = &side;
        if (part("statements"))
            StatementFigures(*widest, clients, postmaster, plan, load);
        if (part("fanout") && !FanoutFigures(*widest, load))
            status = 1;
    }
    if (part("startup") && !StartupFigures(*pg, plan, load))
        status = 1;
    if (part("row_bytes") && !ScoreRowFigures(*pg, load))
        status = 1;
    sides.clear();
    for (const fs::path& dir : dirs) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    return status;
}
