// A chat message sent through one service wakes a poll held by another:
// the database's notification carries the wake-up, the rows the message.
#include <algorithm>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "ClusterFixture.h"

namespace clustertest {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The value of a metric without labels in a /metrics text, or -1.
double MetricValue(const std::string& text, const std::string& name) {
    std::smatch m;
    if (std::regex_search(text, m, std::regex("\n" + name + " ([0-9.e+-]+)")))
        return std::stod(m[1]);
    return -1;
}

TEST_F(ClusterTest, ChatSentOnOneServiceReachesAPollWaitingOnAnother) {
    StartCluster(2);
    if (IsSkipped() || HasFatalFailure())
        return;
    auto [listener, listenerId] = PageLogin(*Direct(0), "chat-listener", "Listener");
    auto [speaker, speakerId] = PageLogin(*Direct(1), "chat-speaker", "Speaker");
    ASSERT_FALSE(listener.empty());
    ASSERT_FALSE(speaker.empty());
    json start = Json(PageGet(*Direct(0), listener, "/page/chat/poll?channels=general&wait=0"));
    int64_t cursor = start["cursor"].value("after", int64_t{0});

    std::vector<double> latencies;
    for (int round = 0; round < 5; ++round) {
        // The poll's own wait (20 s) outlasts the read timeout: only a
        // wake-up can answer it in time.
        auto poll = std::async(std::launch::async, [&, cursor] {
            return Json(
                PageGet(*Direct(0, 15), listener,
                        "/page/chat/poll?channels=general&wait=1&after=" + std::to_string(cursor)));
        });
        // Send only once the poll is held on the first service.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (MetricValue(Direct(0)->Get("/metrics")->body, "quorvel_page_waiting_polls") < 1) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the poll never waited";
            std::this_thread::sleep_for(10ms);
        }
        const std::string text = "hello " + std::to_string(round);
        const auto sent = std::chrono::steady_clock::now();
        auto r = PagePost(*Direct(1), speaker, "/page/chat/send",
                          {{"channel_id", "general"}, {"message", text}});
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        ASSERT_EQ(poll.wait_for(20s), std::future_status::ready) << "the poll never answered";
        json answer = poll.get();
        latencies.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent)
                .count());
        ASSERT_TRUE(answer.is_object()) << "the poll failed (timed out?) in round " << round;
        ASSERT_EQ(answer["messages"].size(), 1u) << answer.dump();
        EXPECT_EQ(answer["messages"][0].value("message", ""), text) << answer.dump();
        cursor = answer["cursor"].value("after", cursor);
    }
    std::sort(latencies.begin(), latencies.end());
    // Reported, not asserted: the figure for the notes (target 1 s).
    std::printf("chat across services: send to poll answer median %.1f ms, max %.1f ms\n",
                latencies[latencies.size() / 2], latencies.back());
    RecordProperty("chat_latency_max_ms", std::to_string(latencies.back()));
}

TEST_F(ClusterTest, AMessageSentAgainThroughBothServicesUnderOneKeyIsStoredOnce) {
    // After a kill the game sends its saved line again; the page's post may
    // meet a late first one on another service. One key, one message.
    StartCluster(2);
    if (IsSkipped() || HasFatalFailure())
        return;
    auto [speaker, speakerId] = PageLogin(*Direct(0), "chat-keyed", "Keyed");
    ASSERT_FALSE(speaker.empty());
    const json body = {{"channel_id", "general"},
                       {"message", "once"},
                       {"message_key", "msg|chat-keyed|5"}};
    std::vector<std::future<httplib::Result>> sends;
    for (size_t i = 0; i < 6; ++i)
        sends.push_back(std::async(std::launch::async, [&, i] {
            return PagePost(*Direct(i % 2, 15), speaker, "/page/chat/send", body);
        }));
    std::set<int64_t> ids;
    for (auto& s : sends) {
        ASSERT_EQ(s.wait_for(30s), std::future_status::ready) << "a send never answered";
        auto r = s.get();
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        ids.insert(Json(r).value("id", int64_t{-1}));
    }
    EXPECT_EQ(ids.size(), 1u);
    for (size_t i = 0; i < 2; ++i) {
        json history = Json(PageGet(*Direct(i), speaker, "/page/chat/history?channel=general"));
        ASSERT_TRUE(history.is_array()) << history.dump();
        EXPECT_EQ(history.size(), 1u) << history.dump();
    }
}

}  // namespace
}  // namespace clustertest
