// Score reports and leaderboard reads of the page's social API on a board
// of `--players N` (default 10^6) players seeded straight into the storage,
// on loopback with CLIENT_THREADS client threads, each beside a bare HTTP
// handler with the same server settings that answers a fixed 200, measured
// in the same run. Also: one player's new best followed at once by a read
// while the other threads read the board (p99 of the pair; the rate of that
// line counts the other threads' reads too), the same with every thread
// making new bests, the start-up of a service on the seeded database, and
// the service's resident memory growth over that start per player (beside
// the bytes the rank index counts for itself). Score reports are also
// counted per CPU-second of the service. An anchor in the same run: Debian's
// redis-server with a sorted set of as many players, at the same
// concurrency: its ZADD against our reports (which the service commits
// durably, and redis does not), and its rank plus top page against our
// reads. The timed requests go through a lean keep-alive client (one send
// of the same bytes, the answer read to its length), as redis-server is
// driven by a raw socket; --httplib-client sends them through httplib and
// nlohmann::json instead. A case that fails fails the program and shows as
// failed in the table. Left out: the page's own JavaScript, TLS, and friends or guilds
// (the readers' circles are empty).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>

#include "bench/support/BenchService.h"
#include "bench/support/Figure.h"
#include "bench/support/LeanHttpClient.h"
#include "bench/support/LoopbackLoad.h"
#include "bench/support/RedisAnchor.h"
#include "bench/support/ServerCpu.h"
#include "server/social/BoardCache.h"
#include "server/social/Leaderboards.h"

namespace {

using benchsupport::Drive;
using benchsupport::NewClient;
using nlohmann::json;

constexpr const char* GAME = "6f0d2a9e-3b7c-4d51-9a2e-8c4f1b7d3e60";
constexpr const char* KEY = "q3VbN8xT2mLp7RkW4sYc";
constexpr const char* BOARD = "0b9e4c7a-52d3-4f18-a6e1-3d7c9f2b8a45";
constexpr int CLIENT_THREADS = 4;

int64_t g_players = 1000000;
std::unique_ptr<benchsupport::BenchService> g_service;
benchsupport::BareServer g_bare;

std::string Guest(httplib::Client& client, const std::string& device) {
    json body = {
        {"game_id", GAME}, {"public_key", KEY}, {"device_id", device}, {"display_name", device}};
    auto r = client.Post("/page/auth/guest", body.dump(), "application/json");
    if (!r || r->status != 200)
        return {};
    return json::parse(r->body).value("token", "");
}

// A report's body as the game's client sends it (nlohmann's order of keys),
// built as text so that the timed loop spends nothing on a JSON tree.
std::string ReportBody(int64_t score, const std::string& key) {
    return std::string(R"({"custom_data":"","leaderboard_id":")") + BOARD + R"(","report_key":")" + key +
           R"(","score":")" + std::to_string(score) + "\"}";
}

// The same text through nlohmann, as the httplib driver builds it.
std::string ReportJson(int64_t score, const std::string& key) {
    return json{{"leaderboard_id", BOARD},
                {"score", std::to_string(score)},
                {"custom_data", ""},
                {"report_key", key}}
        .dump();
}

const std::string READ_PATH = std::string("/page/leaderboards/") + BOARD;
constexpr const char* REPORT_PATH = "/page/leaderboards/report";

// How the timed requests are sent: by default through the lean client, as
// redis-server is driven by a raw socket; with --httplib-client through
// httplib and nlohmann::json as before, to see what the client costs.
bool g_httplibClient = false;

// One client thread's connection to a server, with its session.
class Caller {
public:
    Caller(int port, std::string bearer) : m_bearer(std::move(bearer)) {
        if (g_httplibClient)
            m_httplib = NewClient(port);
        else
            m_lean = std::make_unique<benchsupport::LeanHttpClient>(port);
    }

    int Report(int64_t score, const std::string& key) {
        if (m_lean)
            return m_lean->Post(REPORT_PATH, m_bearer, ReportBody(score, key));
        auto r = m_httplib->Post(REPORT_PATH, {{"Authorization", m_bearer}}, ReportJson(score, key),
                                 "application/json");
        return r ? r->status : -1;
    }

    int Read() {
        if (m_lean)
            return m_lean->Get(READ_PATH, m_bearer);
        auto r = m_httplib->Get(READ_PATH, {{"Authorization", m_bearer}});
        return r ? r->status : -1;
    }

    int BarePost(int64_t i) {
        const std::string body = std::string(R"({"leaderboard_id":")") + BOARD + R"(","report_key":")" +
                                 std::to_string(i) + R"(","score":")" + std::to_string(i) + "\"}";
        if (m_lean)
            return m_lean->Post(REPORT_PATH, m_bearer, body);
        auto r = m_httplib->Post(REPORT_PATH, {{"Authorization", m_bearer}}, body, "application/json");
        return r ? r->status : -1;
    }

private:
    std::string m_bearer;
    std::unique_ptr<httplib::Client> m_httplib;
    std::unique_ptr<benchsupport::LeanHttpClient> m_lean;
};

// What drove our side, for the figures' text.
std::string ClientText() {
    return g_httplibClient ? "ours driven by httplib + nlohmann::json, redis by a raw socket"
                           : "both driven by a lean client (one send, status and length read)";
}

// A session of a new guest player, signed in over httplib (not timed).
std::string SignIn(int port, const std::string& device) {
    auto client = NewClient(port);
    return "Bearer " + Guest(*client, device);
}

// A score in the middle of the seeded field for each client thread, so that
// climbing by one per report passes a player or two each time.
int64_t MiddleScore(int thread, int run) {
    return g_players / 4 + thread * 5000 + run * 100000;
}

const std::string BARE_BEARER = "Bearer 0123456789abcdef";

void BareGet(benchmark::State& state) {
    Caller caller(g_bare.Port(), BARE_BEARER);
    Drive(state, "bare GET", [&](int64_t) { return caller.Read(); });
}

void BarePost(benchmark::State& state) {
    Caller caller(g_bare.Port(), BARE_BEARER);
    Drive(state, "bare POST", [&](int64_t i) { return caller.BarePost(i); });
}

// Every report a new best of its own key, as the game's reports are after
// a better game: the stored row, the SQL indexes and the rank all move.
void ScoreReport(benchmark::State& state) {
    static std::atomic<int> runs{0};
    const int run = runs++;
    const std::string device =
        "reporter-" + std::to_string(run) + "-" + std::to_string(state.thread_index());
    Caller caller(g_service->Port(), SignIn(g_service->Port(), device));
    const int64_t start = MiddleScore(state.thread_index(), run);
    benchsupport::ServerCpu(state).Drive("score report", [&](int64_t i) {
        return caller.Report(start + i, device + "|" + std::to_string(i));
    });
}

// The top page and the reader's own rank, as the leaderboard screen reads them.
void LeaderboardRead(benchmark::State& state) {
    const std::string device = "reader-" + std::to_string(state.thread_index());
    Caller caller(g_service->Port(), SignIn(g_service->Port(), device));
    caller.Report(MiddleScore(state.thread_index(), 0) - 77, device);
    Drive(state, "leaderboard read", [&](int64_t) { return caller.Read(); });
}

// One player's new best and then that player's read, timed as a pair,
// while the other client threads keep reading the board.
void BestThenRead(benchmark::State& state) {
    static std::atomic<int> runs{0};
    if (state.thread_index() != 0) {
        const std::string device = "onlooker-" + std::to_string(state.thread_index());
        Caller caller(g_service->Port(), SignIn(g_service->Port(), device));
        Drive(state, "onlooker read", [&](int64_t) { return caller.Read(); });
        return;
    }
    const int run = runs++;
    const std::string device = "climber-" + std::to_string(run);
    Caller caller(g_service->Port(), SignIn(g_service->Port(), device));
    const int64_t start = MiddleScore(0, run) + 50000;
    Drive(state, "best then read", [&](int64_t i) {
        const int status = caller.Report(start + i, device + "|" + std::to_string(i));
        return status == 200 ? caller.Read() : status;
    });
}

// Every client thread a player making new bests and reading them back: the
// single writer is then busy about half of the time, and the pairs queue.
void BestsThenReads(benchmark::State& state) {
    static std::atomic<int> runs{0};
    const int run = runs++;
    const std::string device =
        "climbers-" + std::to_string(run) + "-" + std::to_string(state.thread_index());
    Caller caller(g_service->Port(), SignIn(g_service->Port(), device));
    const int64_t start = MiddleScore(state.thread_index(), run) + 70000;
    Drive(state, "all best then read", [&](int64_t i) {
        const int status = caller.Report(start + i, device + "|" + std::to_string(i));
        return status == 200 ? caller.Read() : status;
    });
}

// The seeded best of player `id` (1..N) from its own generator draws:
// scores spread over half as many values as players, so that many tie.
int64_t SeededScore(std::mt19937_64& random) {
    return static_cast<int64_t>(random() % static_cast<uint64_t>(g_players / 2 + 1));
}

// N players with best scores spread over half as many values and times
// over a second, so that many tie on score and some on score and time.
void Seed(devserver::Database& db) {
    db.With([](devserver::Connection& c) {
        c.Query("INSERT INTO page_boards (game_id, leaderboard_id) VALUES ($1, $2) ON CONFLICT DO "
                "NOTHING",
                {std::string(GAME), std::string(BOARD)});
    });
    std::mt19937_64 random(42);
    const int64_t since = 1700000000000;
    constexpr int64_t CHUNK = 50000;
    for (int64_t from = 1; from <= g_players; from += CHUNK)
        db.Transaction([&](devserver::Connection& c) {
            for (int64_t id = from; id < from + CHUNK && id <= g_players; ++id) {
                c.Query(
                    "INSERT INTO players (id, game_id, display_name, created_at) VALUES ($1, $2, "
                    "$3, 0)",
                    {id, std::string(GAME), "player " + std::to_string(id)});
                c.Query(
                    "INSERT INTO page_scores (board_no, player_id, score, custom_data, updated_at, "
                    "last_report_ms) SELECT id, CAST($3 AS BIGINT), CAST($4 AS BIGINT), '', CAST($5 "
                    "AS BIGINT), 0 FROM page_boards WHERE game_id = $1 AND leaderboard_id = $2",
                    {std::string(GAME), std::string(BOARD), id,
                     SeededScore(random),
                     since + static_cast<int64_t>(random() % 1000)});
            }
        });
}

struct IndexFigures {
    double bytesPerPlayer = 0;
    double buildSeconds = 0;
    size_t players = 0;
};

// The board's rank index as the service builds it, on a connection of our own.
IndexFigures MeasureIndex(const json& games) {
    std::string error;
    auto registry = devserver::GameRegistry::FromJson(games, g_service->Dir(), error);
    auto db = devserver::Database::Open((g_service->Dir() / "devserver.sqlite3").string(), 1);
    devserver::social::BoardCache cache;
    devserver::social::Leaderboards boards(*db, cache, [] { return int64_t{0}; });
    const auto started = std::chrono::steady_clock::now();
    boards.LoadAll(*registry);
    IndexFigures out;
    out.buildSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    auto index = cache.FindIndex(GAME, BOARD);
    out.players = index->Size();
    out.bytesPerPlayer = static_cast<double>(index->MemoryBytes()) /
                         static_cast<double>(std::max<size_t>(1, out.players));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Our own option first; the rest are Google Benchmark's.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--players") == 0 && i + 1 < argc) {
            g_players = std::max<int64_t>(10, std::atoll(argv[++i]));
            continue;
        }
        if (std::strcmp(argv[i], "--httplib-client") == 0) {
            g_httplibClient = true;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    // The lean client's bodies are the bytes the JSON library would send.
    if (ReportBody(12345, "a|1") != ReportJson(12345, "a|1")) {
        std::fprintf(stderr, "the report body differs from its JSON form: %s\n", ReportBody(12345, "a|1").c_str());
        return 1;
    }

    // The throttle is off: the benchmark measures the work of a report.
    const json games = {{"games",
                         {{{"game_id", GAME},
                           {"public_key", KEY},
                           {"leaderboards", {{{"id", BOARD}, {"name", "High scores"}}}},
                           {"page", {{"report_interval_ms", 0}}}}}}};
    const auto seeding = std::chrono::steady_clock::now();
    g_service = benchsupport::BenchService::Start("qvbench-page", games, Seed);
    if (!g_service)
        return 1;
    std::printf("seeded %lld players in %.1f s; the service started on them in %.3f s\n",
                static_cast<long long>(g_players),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - seeding).count(),
                g_service->StartSeconds());
    g_bare.Start(g_service->Threads(), READ_PATH, REPORT_PATH,
                 R"({"new_best":true,"rank":1,"score":1})");

    benchsupport::RegisterOnThreads({{"bare_get", BareGet},
                                     {"bare_post", BarePost},
                                     {"score_report", ScoreReport},
                                     {"leaderboard_read", LeaderboardRead},
                                     {"best_then_read", BestThenRead},
                                     {"all_best_then_read", BestsThenReads}},
                                    CLIENT_THREADS);

    benchmark::Initialize(&argc, argv);
    benchsupport::RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const IndexFigures index = MeasureIndex(games);

    std::printf("\npage API on %s, %d client threads on loopback, %lld players on the board\n",
                g_service->DatabaseName(), CLIENT_THREADS, static_cast<long long>(g_players));
    benchsupport::PrintFigures(reporter, 18, 10,
                               {{"bare GET", "bare_get"},
                                {"bare POST", "bare_post"},
                                {"score report", "score_report", "bare_post", ">= 5000/s"},
                                {"leaderboard read", "leaderboard_read", "bare_get", ">=10000/s"},
                                {"best then read", "best_then_read", "bare_get", "p99<=5ms"},
                                {"all best then read", "all_best_then_read", "bare_get"}});
    std::printf(
        "rank index: %.1f bytes per player by its own count, built from %zu rows in %.3f s\n",
        index.bytesPerPlayer, index.players, index.buildSeconds);
    std::printf("start-up on %lld stored rows: %.3f s (target <= 2)\n",
                static_cast<long long>(g_players), g_service->StartSeconds());
    std::printf(
        "leaderboard players=%lld report_per_s=%.0f read_per_s=%.0f best_then_read_p99_ms=%.3f\n",
        static_cast<long long>(g_players), reporter.Rate("score_report"),
        reporter.Rate("leaderboard_read"), benchsupport::P99("best then read"));

    const std::string players = std::to_string(g_players) + " players";
    const double perPlayer = g_service->ResidentGrowthBytes() / static_cast<double>(g_players);
    benchsupport::PrintFigure("page_api.resident_bytes_per_player", perPlayer, "bytes", "<=", 100,
                              "the service's resident memory growth over its start-up, " + players);
    benchsupport::PrintInfo("page_api.index_bytes_per_player", index.bytesPerPlayer, "bytes",
                            "what the rank index counts for itself, " + players);
    benchsupport::PrintFigure("page_api.startup_s", g_service->StartSeconds(), "s", "<=", 2,
                              "a service's start on the stored board, " + players);
    benchsupport::PrintInfo("page_api.index_build_s", index.buildSeconds, "s",
                            "the board's rank index built from its stored rows, " + players);
    if (const double perCpu = reporter.PerServerCpu("score_report"); perCpu > 0)
        benchsupport::PrintInfo("page_api.reports_per_server_cpu_s", perCpu, "per_s",
                                "score reports per CPU-second of the service (" +
                                    std::to_string(static_cast<long>(reporter.Rate("score_report"))) +
                                    " per second of wall time)");
    const bool failed = !reporter.Failed().empty();
    for (const auto& [bench, why] : reporter.Failed())
        benchsupport::PrintFailedFigure("page_api." + bench, why);

    g_bare.Stop();
    g_service.reset();

    // The anchor, once the service is gone: the machine is the same, the
    // service's CPU is not shared with it.
    bool anchorFailed = true;
    if (auto redis = benchsupport::RedisAnchor::Start(std::filesystem::temp_directory_path())) {
        std::mt19937_64 random(42);
        const bool loaded = redis->Load("board", g_players, [&](int64_t) {
            const int64_t score = SeededScore(random);
            random();  // the seed's draw of the time
            return score;
        });
        if (loaded) {
            const double zadd = redis->Rate(
                CLIENT_THREADS, 2.0, [](benchsupport::RedisConnection& c, int t, int64_t i) {
                    const std::string member = "reporter-" + std::to_string(t);
                    return c.Send(benchsupport::RedisConnection::Command(
                        {"ZADD", "board", std::to_string(MiddleScore(t, 0) + i), member}));
                });
            const double reads = redis->Rate(
                CLIENT_THREADS, 2.0, [](benchsupport::RedisConnection& c, int t, int64_t) {
                    const std::string member = "player-" + std::to_string(t + 1);
                    return c.Send(benchsupport::RedisConnection::Command({"ZREVRANK", "board", member}) +
                                      benchsupport::RedisConnection::Command(
                                          {"ZREVRANGE", "board", "0", "49", "WITHSCORES"}),
                                  2);
                });
            if (zadd > 0 && reads > 0) {
                anchorFailed = false;
                std::printf(
                    "redis-server (no persistence), %d connections, a sorted set of %lld: ZADD "
                    "%.0f/s, ZREVRANK + ZREVRANGE 0 49 %.0f/s\n",
                    CLIENT_THREADS, static_cast<long long>(g_players), zadd, reads);
                const std::string at = std::to_string(CLIENT_THREADS) + " connections each, " + players;
                if (reporter.Rate("score_report") > 0)
                    benchsupport::PrintFigure(
                        "page_api.reports_vs_redis_zadd", reporter.Rate("score_report") / zadd, "x",
                        ">=", 0.4,
                        "our reports (each committed durably) against redis ZADD (not), " + at + ", " + ClientText());
                if (reporter.Rate("leaderboard_read") > 0)
                    benchsupport::PrintFigure("page_api.reads_vs_redis_rank_and_top",
                                              reporter.Rate("leaderboard_read") / reads, "x", ">=", 1,
                                              "our reads against redis ZREVRANK + ZREVRANGE of 50, " + at + ", " + ClientText());
            }
        }
    }
    if (anchorFailed)
        benchsupport::PrintFailedFigure("page_api.redis_anchor", "redis-server did not start or answer");
    return failed || anchorFailed ? 1 : 0;
}
