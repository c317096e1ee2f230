// The page's long poll: every player's poll is held (the limit is per
// player, not for the whole service), a player past the limit is told when
// to come back, and held polls wake when a message arrives.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RawConnection.h"
#include "SocialFixture.h"
#include "server/social/PollSeats.h"

namespace testsupport {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

struct PollAnswer {
    int status = 0;
    std::string retryAfter;
    json body;
};

class LongPoll : public ::testing::Test, public SocialService {
protected:
    void SetUp() override {
        Start(false);
        ASSERT_TRUE(service) << failure;
    }
    void TearDown() override { Stop(); }

    // A waiting poll of `token` from message `after` on, on its own connection.
    std::future<PollAnswer> Hold(const std::string& token, int64_t after) {
        const int port = service->Port();
        return std::async(std::launch::async, [port, token, after] {
            httplib::Client own("127.0.0.1", port);
            own.set_read_timeout(30);
            auto r = own.Get(("/page/chat/poll?wait=1&notices_after=0&channels=general&after=" +
                              std::to_string(after))
                                 .c_str(),
                             {{"Authorization", "Bearer " + token}});
            PollAnswer a;
            if (r) {
                a.status = r->status;
                a.retryAfter = r->get_header_value("Retry-After");
                a.body = json::parse(r->body, nullptr, false);
            }
            return a;
        });
    }

    int64_t Cursor(const std::string& token) {
        return Get("/page/chat/poll?wait=0&channels=general", token).body["cursor"]["after"];
    }

    // One poll more than the limit, all at once: whichever arrives last is
    // refused, and it is the only one that can answer before any news. The
    // refusal; the polls still held go to `held`.
    std::optional<PollAnswer> OneMoreThanTheLimit(const std::string& token, int64_t after,
                                                  std::vector<std::future<PollAnswer>>& held) {
        std::vector<std::future<PollAnswer>> polls;
        for (size_t i = 0; i <= devserver::social::MAX_HELD_POLLS_PER_PLAYER; ++i)
            polls.push_back(Hold(token, after));
        std::optional<PollAnswer> refusal;
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!refusal && std::chrono::steady_clock::now() < until) {
            for (auto it = polls.begin(); it != polls.end(); ++it)
                if (it->wait_for(10ms) == std::future_status::ready) {
                    refusal = it->get();
                    polls.erase(it);
                    break;
                }
        }
        held = std::move(polls);
        return refusal;
    }

    // Time for the polls just started to reach the service and start to wait.
    // Nothing is asserted on it: a poll that comes late still finds the message.
    static void Settle() { std::this_thread::sleep_for(300ms); }
};

TEST_F(LongPoll, EveryPlayersPollIsHeldUntilTheMessage) {
    std::vector<std::string> players;
    for (int i = 0; i < 6; ++i)
        players.push_back(Guest("lp-" + std::to_string(i), "Player" + std::to_string(i)));
    const std::string sender = Guest("lp-sender", "Sender");
    const int64_t start = Cursor(sender);
    std::vector<std::future<PollAnswer>> polls;
    for (const std::string& p : players)
        polls.push_back(Hold(p, start));
    Settle();
    for (auto& poll : polls)
        EXPECT_EQ(poll.wait_for(0s), std::future_status::timeout)
            << "a poll was answered before any news";
    ASSERT_EQ(
        Post("/page/chat/send", {{"channel_id", "general"}, {"message", "wake up"}}, sender).status,
        200);
    for (size_t i = 0; i < polls.size(); ++i) {
        ASSERT_EQ(polls[i].wait_for(10s), std::future_status::ready) << "poll " << i;
        PollAnswer a = polls[i].get();
        EXPECT_EQ(a.status, 200) << "poll " << i;
        ASSERT_EQ(a.body["messages"].size(), 1u) << "poll " << i << ": " << a.body.dump();
        EXPECT_EQ(a.body["messages"][0]["message"], "wake up");
    }
}

TEST_F(LongPoll, APlayerPastTheLimitIsToldWhenToComeBack) {
    using devserver::social::MAX_HELD_POLLS_PER_PLAYER;
    const std::string player = Guest("lp-many", "Many");
    const std::string sender = Guest("lp-other", "Other");
    const int64_t start = Cursor(player);
    std::vector<std::future<PollAnswer>> held;
    const std::optional<PollAnswer> refusal = OneMoreThanTheLimit(player, start, held);
    ASSERT_TRUE(refusal) << "no poll was refused";
    const PollAnswer& a = *refusal;
    EXPECT_EQ(a.status, 429);
    EXPECT_EQ(a.retryAfter, std::to_string(devserver::social::PLAYER_RETRY_SECONDS));
    EXPECT_EQ(a.body["retry_after"], devserver::social::PLAYER_RETRY_SECONDS);
    EXPECT_EQ(a.body["message"], "TooManyPolls");
    for (auto& poll : held)
        EXPECT_EQ(poll.wait_for(0s), std::future_status::timeout)
            << "two polls answered before any news";

    // Another player is not refused for it.
    auto other = Hold(sender, start);
    Settle();
    EXPECT_EQ(other.wait_for(0s), std::future_status::timeout);

    ASSERT_EQ(
        Post("/page/chat/send", {{"channel_id", "general"}, {"message", "news"}}, sender).status,
        200);
    for (auto& poll : held) {
        ASSERT_EQ(poll.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(poll.get().body["messages"].size(), 1u);
    }
    ASSERT_EQ(other.wait_for(10s), std::future_status::ready);
    // The seats are free again once the polls are answered, and a stop
    // answers the polls it holds.
    std::vector<std::future<PollAnswer>> again;
    const auto second = OneMoreThanTheLimit(player, start + 1000, again);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 429);
    ASSERT_EQ(again.size(), MAX_HELD_POLLS_PER_PLAYER);
    for (auto& poll : again)
        EXPECT_EQ(poll.wait_for(0s), std::future_status::timeout) << "seats were not given back";
    service->Stop();
    for (auto& poll : again) {
        ASSERT_EQ(poll.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(poll.get().status, 200);
    }
}

TEST_F(LongPoll, HundredsOfHeldPollsEachHearTheMessage) {
    // More polls than the service once had threads for, each held on a
    // connection of its own, none answered before the news and none lost.
    constexpr int PLAYERS = 150, POLLS_EACH = 2;
    const std::string sender = Guest("lp-crowd-sender", "Sender");
    const int64_t start = Cursor(sender);
    std::vector<std::unique_ptr<RawConnection>> polls;
    for (int p = 0; p < PLAYERS; ++p) {
        const std::string token = Guest("lp-crowd-" + std::to_string(p), "Crowd" + std::to_string(p));
        ASSERT_FALSE(token.empty());
        for (int i = 0; i < POLLS_EACH; ++i) {
            polls.push_back(std::make_unique<RawConnection>(service->Port()));
            ASSERT_TRUE(polls.back()->Send(
                "GET /page/chat/poll?wait=1&notices_after=0&channels=general&after=" +
                std::to_string(start) + " HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer " + token +
                "\r\n\r\n"));
        }
    }
    const size_t all = polls.size();
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (service->Http().Parked() < all && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(service->Http().Parked(), all) << "not every poll was held";
    ASSERT_EQ(
        Post("/page/chat/send", {{"channel_id", "general"}, {"message", "to everyone"}}, sender).status,
        200);
    for (size_t i = 0; i < all; ++i) {
        auto answer = polls[i]->ReadAnswer(10s);
        ASSERT_TRUE(answer) << "poll " << i << " got no answer";
        ASSERT_EQ(StatusOf(*answer), 200) << *answer;
        const json body = json::parse(BodyOf(*answer), nullptr, false);
        ASSERT_EQ(body["messages"].size(), 1u) << "poll " << i << ": " << body.dump();
        EXPECT_EQ(body["messages"][0]["message"], "to everyone");
    }
    // The loop counts a poll as gone when it takes up the worker's note of
    // the answer, which may come a moment after the client read it.
    const auto settled = std::chrono::steady_clock::now() + 2s;
    while (service->Http().Parked() > 0 && std::chrono::steady_clock::now() < settled)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(service->Http().Parked(), 0u);
}

}  // namespace
}  // namespace testsupport
