// Every request's callback hears exactly one answer, also when the request
// leaves the queue without the page taking it on: replaced by a newer one of
// its kind before or while it is handed over, or refused outright.
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "quorvel/client/core/RequestsManager.h"
#include "quorvel/client/core/Social.h"

using namespace quorvel;
using clienttest::ClientTest;

namespace {
using clienttest::P;

// The answers one caller heard: 0 for a success, else the error code.
struct Heard {
    std::vector<int> codes;
    Social::Callback<GetLeaderboardResponseData> Listener() {
        return [this](const GetLeaderboardResponseData& r) {
            codes.push_back(
                r.success ? 0 : static_cast<int>(r.error ? r.error->code : Errors::Unknown));
        };
    }
};

std::string Reply(int32_t id, bool success) {
    return "quorvel://request_reply?{\"id\":" + std::to_string(id) +
           ",\"success\":" + (success ? "true" : "false") +
           (success ? "" : ",\"error\":{\"code\":11}") + "}";
}
}  // namespace

TEST_F(ClientTest, ARequestReplacedBeforeItWasSentHearsAnErrorAndOnlyThat) {
    auto& page = StartReady();
    page.holdResults = true;
    QuorvelBaseObject::EvalCode(Command::SetConfig, nullptr, {"head"});  // in flight at the head
    Heard first, second;
    Social::GetLeaderboardScores("a", first.Listener());
    const int32_t firstId = System().GetQueue().at(1)->ReqId();
    Social::GetLeaderboardScores("b", second.Listener());  // takes its place behind the head
    ASSERT_EQ(QueueSize(), 2u);
    const std::string newer =
        P + "apiGetLeaderboardScores(" + std::to_string(firstId + 1) + ", 'b');";
    EXPECT_EQ(Code(1), newer);

    ASSERT_EQ(first.codes.size(), 1u) << "the replaced request's caller heard nothing";
    EXPECT_EQ(first.codes[0], static_cast<int>(Errors::Unknown));
    EXPECT_FALSE(RequestsManager::Find(firstId)) << "no answer to the replaced request is awaited";

    page.holdResults = false;
    page.Release();
    RunFrames(3);  // the head is done, the newer request goes
    EXPECT_EQ(page.Evaluated().back(), newer);
    page.DispatchMessage(Reply(firstId + 1, true));
    EXPECT_EQ(second.codes, std::vector<int>{0});
    EXPECT_EQ(first.codes.size(), 1u);
    for (const auto& line : page.Evaluated())
        EXPECT_EQ(line.find("'a'"), std::string::npos) << line;
}

TEST_F(ClientTest, ARequestReplacedWhileInFlightHearsThePageOrItsRefusalOnce) {
    struct Case {
        const char* name;
        quorvel::engine::WebViewResult result;  // the evaluation's result of the replaced request
        bool pageReplies;              // the page took it on and answers it later
        int told;                      // what its caller hears (0: success)
    } cases[] = {
        {"accepted", {"", "0", "0"}, true, 0},
        {"accepted, refused later", {"", "0", "0"}, true, 11},
        {"not ready", {"", "0", R"({"success":false,"error":{"code":5}})"}, false, 1},
        {"no player", {"", "0", R"({"success":false,"error":{"code":2}})"}, false, 1},
        {"script error", {"", "3", "x"}, false, 1},
    };
    auto& page = StartReady();
    for (const auto& c : cases) {
        // A report that waits for its confirmation keeps the head, so the
        // request behind it is the one in flight.
        QuorvelBaseObject::EvalCodeDelayed(Command::ReportAchievementProgressAsync, nullptr,
                                           {1, 1});
        RunFrames(2);
        ASSERT_EQ(QueueSize(), 1u) << c.name;
        ASSERT_TRUE(System().GetQueue()[0]->DelayedRequestWaiting()) << c.name;

        page.holdResults = true;
        Heard first, second;
        Social::GetLeaderboardScores("a", first.Listener());
        const int32_t firstId = System().GetQueue().at(1)->ReqId();
        RunFor(1.05);  // the periodic check hands it over
        ASSERT_EQ(page.HeldCount(), 1u) << c.name;
        Social::GetLeaderboardScores("b", second.Listener());
        EXPECT_TRUE(first.codes.empty()) << c.name << ": the page may still take it on";

        page.Release(0, c.result);
        page.holdResults = false;
        RunFrames(2);
        if (c.pageReplies) {
            EXPECT_TRUE(first.codes.empty()) << c.name;
            page.DispatchMessage(Reply(firstId, c.told == 0));
        }
        EXPECT_EQ(first.codes, std::vector<int>{c.told}) << c.name;
        EXPECT_FALSE(RequestsManager::Find(firstId)) << c.name;

        RunFor(1.05);  // the newer one goes, and is answered as usual
        page.DispatchMessage(Reply(firstId + 1, true));
        EXPECT_EQ(second.codes, std::vector<int>{0}) << c.name;
        EXPECT_EQ(first.codes.size(), 1u) << c.name;

        // Confirm the report, so the next case starts from an empty queue.
        page.DispatchMessage(Reply(System().GetQueue().at(0)->ReqId(), true));
        ASSERT_EQ(QueueSize(), 0u) << c.name;
    }
}

TEST_F(ClientTest, ARequestThePageRefusesOutrightHearsTheRefusal) {
    auto& page = StartReady();
    page.Respond("apiGetLeaderboardScores", R"({"success":false,"error":{"code":9}})");
    Heard heard;
    Social::GetLeaderboardScores("a", heard.Listener());
    const int32_t id = RequestsManager::NextId() - 1;
    RunFrames(2);
    EXPECT_EQ(QueueSize(), 0u);
    EXPECT_EQ(heard.codes, std::vector<int>{9});
    EXPECT_FALSE(RequestsManager::Find(id));
}
