// What operators read: /metrics in the Prometheus text format and one JSON
// access-log line per request, which never holds a token, a password or a key.
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "ClusterFixture.h"

namespace clustertest {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Every line of the access log; the balancer's health checks (two a
// second) are counted in the metrics but never written there.
std::vector<std::string> RequestLines(const std::filesystem::path& file) {
    // A file that cannot be opened, such as a log not yet created, gives an empty list, which the
    // polling loop below takes as "not there yet".
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Sends a known set of requests to one service, then checks that service's log line by line and
// its counters against the same numbers.
TEST_F(ClusterTest, AccessLogAndMetricsCountEveryRequestAndKeepSecretsOut) {
    StartCluster(2);
    // A skip or a fatal assertion inside StartCluster returns only from that helper, so the test
    // has to stop itself before it touches instances that may not exist.
    if (IsSkipped() || HasFatalFailure())
        return;
    // Log and counters belong to one service, so every request goes straight to instance 0.
    // Through the balancer, round robin would spread them and the exact counts below would not
    // hold.
    auto client = Direct(0);
    const std::string password = "a-password-nobody-logs";
    json login = {{"name", "ops-player"},
                  {"password", password},
                  {"game_id", GAME},
                  {"public_key", KEY},
                  {"env", 2},
                  {"platform", 8}};
    auto r = client->Post("/v1/auth/name", login.dump(), "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const std::string token = Json(r).value("accessToken", "");
    const std::string refresh = Json(r).value("refreshToken", "");
    ASSERT_FALSE(token.empty());
    constexpr int SAVES = 5;
    for (int i = 0; i < SAVES; ++i)
        ASSERT_EQ(Save(*client, token, "k" + std::to_string(i), i, "-1")->status, 200);
    ASSERT_EQ(Load(*client, token, "k0")->status, 200);
    // This load shares its route with the one before it and differs only in status, so the tally
    // must keep the two apart.
    ASSERT_EQ(Load(*client, "not-a-token", "k0")->status, 401);
    // A 404 is logged with its path, never its query.
    ASSERT_EQ(client->Get("/no/such/page?access_token=" + token)->status, 404);
    auto [page, id] = PageLogin(*client, "ops-device", "Ops");
    ASSERT_FALSE(page.empty());
    ASSERT_EQ(PageGet(*client, page, "/page/players/" + id)->status, 200);
    ASSERT_EQ(PageGet(*client, page, std::string("/page/leaderboards/") + BOARD)->status, 200);
    // In the order sent: name login, saves, two loads, the 404, page login, two page reads, so 1 +
    // 5 + 2 + 1 + 1 + 2 = 12. A request added above has to be added here too.
    constexpr size_t REQUESTS = 1 + SAVES + 2 + 1 + 1 + 2;

    // The line comes once the answer is out, so it may trail the answer a little.
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while ((lines = RequestLines(instances[0].accessLog)).size() < REQUESTS &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // Equality also catches a surplus, such as health checks leaking into the log, which the
    // loop's "at least" would let through.
    ASSERT_EQ(lines.size(), REQUESTS);
    std::map<std::string, int> byRouteAndStatus;
    for (const std::string& line : lines) {
        for (const std::string& secret : {token, refresh, password, std::string(KEY), page})
            EXPECT_EQ(line.find(secret), std::string::npos) << "a secret in: " << line;
        // With exceptions turned off, a malformed line parses to a discarded value, so the next
        // assertion fails and prints the line instead of the test ending in a throw.
        json entry = json::parse(line, nullptr, false);
        ASSERT_TRUE(entry.is_object()) << line;
        EXPECT_EQ(entry.value("instance", ""), instances[0].name);
        EXPECT_TRUE(entry["ms"].is_number()) << line;
        EXPECT_TRUE(entry["ts"].is_string()) << line;
        if (entry.value("status", 0) == 404) {
            EXPECT_EQ(entry.value("path", ""), "/no/such/page") << line;
        }
        // Keys look like "GET /v1/saves 401". The lookups below use operator[], so a combination
        // that was never logged reads as 0 and fails its comparison.
        ++byRouteAndStatus[entry.value("method", "") + " " + entry.value("route", "") + " " +
                           std::to_string(entry.value("status", 0))];
    }
    EXPECT_EQ(byRouteAndStatus["POST /v1/saves 200"], SAVES);
    EXPECT_EQ(byRouteAndStatus["GET /v1/saves 401"], 1);
    EXPECT_EQ(byRouteAndStatus["GET unmatched 404"], 1);
    // The route is the pattern with :id in place of the player's id, so requests for different
    // players fall under one key.
    EXPECT_EQ(byRouteAndStatus["GET /page/players/:id 200"], 1);
    EXPECT_EQ(byRouteAndStatus["GET /page/leaderboards/:id 200"], 1);

    // Fetched only after the log was read, so this request's own line cannot disturb the count of
    // 12.
    const std::string metrics = client->Get("/metrics")->body;
    // The balancer checked this service while it started and since.
    EXPECT_NE(metrics.find("quorvel_http_requests_total{method=\"GET\",route=\"/healthz\""),
              std::string::npos);
    EXPECT_EQ(metrics.find(token), std::string::npos);
    // Each text is searched as a substring. Those ending in a space accept whatever value follows,
    // while the saves must show 5 three times: in the request counter, in the histogram's count
    // and in its +Inf bucket, which is cumulative and so holds every observation.
    for (const std::string& expected :
         {std::string("quorvel_http_requests_total{method=\"POST\",route=\"/v1/saves\","
                      "status=\"200\"} ") +
              std::to_string(SAVES),
          std::string("quorvel_http_request_duration_seconds_bucket{method=\"POST\",route=\"/v1/"
                      "saves\",le=\"+Inf\"} ") +
              std::to_string(SAVES),
          std::string("quorvel_http_request_duration_seconds_count{method=\"POST\",route=\"/v1/"
                      "saves\"} ") +
              std::to_string(SAVES),
          std::string(
              "quorvel_http_requests_total{method=\"GET\",route=\"unmatched\",status=\"404\"} 1"),
          std::string("# TYPE quorvel_http_request_duration_seconds histogram"),
          std::string("quorvel_db_pool_connections{state=\"busy\"} "),
          std::string("quorvel_db_pool_connections{state=\"idle\"} "),
          std::string("quorvel_page_waiting_polls 0"), std::string("quorvel_broadcast_listening 1"),
          std::string("quorvel_leaderboard_index_rows ")})
        EXPECT_NE(metrics.find(expected), std::string::npos) << "missing: " << expected;
    // Every sample line is "name{labels} value" or "name value".
    std::istringstream text(metrics);
    // "quorvel_page_waiting_polls 0" matches. A name with a digit or capital, a label value
    // containing a closing brace, or a value such as NaN does not.
    const std::regex sample(R"(^[a-z_]+(\{[^}]*\})? [0-9.e+-]+$)");
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line[0] != '#') {
            EXPECT_TRUE(std::regex_match(line, sample)) << line;
        }
    }
}

}  // namespace
}  // namespace clustertest
