// Score reports and leaderboard reads of the page's social API per second,
// on loopback with two client threads, each beside a bare HTTP handler with
// the same server settings that answers a fixed 200, measured in the same
// run. Targets: reports at least 30 % of the bare POST, reads 50 % of the bare GET.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "bench/support/BenchService.h"
#include "bench/support/LoopbackLoad.h"

namespace {

using benchsupport::Drive;
using benchsupport::NewClient;
using nlohmann::json;

constexpr const char* GAME = "bench-game";
constexpr const char* KEY = "bench-key";
constexpr int CLIENT_THREADS = 2;
constexpr int FIELD = 200;  // players already on the board

std::unique_ptr<benchsupport::BenchService> g_service;
benchsupport::BareServer g_bare;

std::string Guest(httplib::Client& client, const std::string& device) {
    json body = {{"game_id", GAME}, {"public_key", KEY}, {"device_id", device}, {"display_name", device}};
    auto r = client.Post("/page/auth/guest", body.dump(), "application/json");
    if (!r || r->status != 200) return {};
    return json::parse(r->body).value("token", "");
}

void BareGet(benchmark::State& state) {
    auto client = NewClient(g_bare.Port());
    Drive(state, "bare GET", [&](int64_t) {
        auto r = client->Get("/page/leaderboards/highscores", {{"Authorization", "Bearer 0123456789abcdef"}});
        return r ? r->status : -1;
    });
}

void BarePost(benchmark::State& state) {
    auto client = NewClient(g_bare.Port());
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
    // The throttle is off: the benchmark measures the work of a report.
    const json games = {{"games",
                         {{{"game_id", GAME},
                           {"public_key", KEY},
                           {"leaderboards", {{{"id", "highscores"}, {"name", "High scores"}}}},
                           {"page", {{"report_interval_ms", 0}}}}}}};
    g_service = benchsupport::BenchService::Start("qvbench-page", games);
    if (!g_service)
        return 1;
    Seed();
    g_bare.Start(g_service->Threads(), "/page/leaderboards/highscores", "/page/leaderboards/report",
                 R"({"new_best":true,"rank":1,"score":1})");

    benchsupport::RegisterOnThreads({{"bare_get", BareGet},
                                     {"bare_post", BarePost},
                                     {"score_report", ScoreReport},
                                     {"leaderboard_read", LeaderboardRead}},
                                    CLIENT_THREADS);

    benchmark::Initialize(&argc, argv);
    benchsupport::RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\npage API on %s, %d client threads on loopback, %d players on the board\n",
                g_service->DatabaseName(), CLIENT_THREADS, FIELD);
    benchsupport::PrintFigures(reporter, 18, 10,
                               {{"bare GET", "bare_get"},
                                {"bare POST", "bare_post"},
                                {"score report", "score_report", "bare_post", ">= 0.30"},
                                {"leaderboard read", "leaderboard_read", "bare_get", ">= 0.50"}});

    g_bare.Stop();
    g_service.reset();
    return 0;
}
