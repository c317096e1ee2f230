// Request ids, reply dispatch, the reply builders and replies to the page's
// requests.
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "quorvel/client/core/QuorvelRequestResponse.h"
#include "quorvel/client/core/RequestsManager.h"
#include "quorvel/client/core/ResponseRecords.h"

using namespace quorvel;
using clienttest::ClientTest;

TEST(ReplyBuilders, MessagesFallBackToTheCodeNameOrTheRecordName) {
    struct Case {
        int code;
        const char* message;
        const char* expected;
    } cases[] = {{1000, "", "NoAccessToken"}, {42, "", "42"}, {7, "custom", "custom"}, {-1, "", "NotInitialized"}};
    // Only an empty message is replaced: 1000 becomes its code's name, 42 has no name and becomes
    // its own digits, and 7 keeps the text it was given.
    for (const auto& c : cases) {
        auto r = QuorvelCommand::GetErrorResponse<GetFriendsResponseData>(c.code, c.message);
        EXPECT_FALSE(r.success);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(static_cast<int>(r.error->code), c.code);
        EXPECT_EQ(r.error->message, c.expected);
    }
    // The overload that takes a record passes on that record's error. An Error made from a code
    // alone carries the general text Quorvel.Error, not the name of the code.
    ResponseData carrier;
    carrier.error = Error(Errors::NoSuchProduct);
    auto r = QuorvelCommand::GetErrorResponse<ResponseData>(carrier);
    EXPECT_EQ(r.error->code, Errors::NoSuchProduct);
    EXPECT_EQ(r.error->message, "Quorvel.Error");
    auto ok = QuorvelCommand::GetSuccessResponse<GetLeaderboardResponseData>();
    EXPECT_TRUE(ok.success);
    EXPECT_FALSE(ok.error);
}

TEST(Records, ReadByExactNameSkippingUnknownAndWrongTypes) {
    auto r = JsonUtility::FromJsonText<GetLeaderboardResponseData>(
        R"({"success":true,"extra":1,"data":{"leaderboard_id":"lb","rank":"3","score":12,
            "records":[{"display_name":"A","globalRank":4},{"Display_Name":"b"}]}})");
    // A field of the wrong type or with an unknown name does not fail the record; it is passed
    // over and the rest is still read.
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->success);
    EXPECT_EQ(r->data.leaderboard_id, "lb");
    EXPECT_EQ(r->data.rank, 0);  // a text is not an int: the default stays
    EXPECT_EQ(r->data.score, 12);
    ASSERT_EQ(r->data.records.size(), 2u);
    EXPECT_EQ(r->data.records[0].globalRank, 4);
    // Names are matched with their case, so Display_Name does not fill display_name.
    EXPECT_EQ(r->data.records[1].display_name, "");
    // Text that is not JSON gives no record at all, which a caller can tell apart from a record
    // full of defaults.
    EXPECT_FALSE(JsonUtility::FromJsonText<ResponseData>("{nope"));
}

TEST_F(ClientTest, FreshIdsCountFromZeroAndFillTheCode) {
    StartReady();
    for (int i = 0; i < 3; ++i) {
        QuorvelBaseObject::EvalCodeDelayed(Command::GetLeaderboardScores, nullptr, {"lb"});
    }
    // The newer same-command requests replaced the one behind the head.
    EXPECT_EQ(Code(0), "window.globalReactFunctions.apiGetLeaderboardScores(0, 'lb');");
    EXPECT_EQ(Code(1), "window.globalReactFunctions.apiGetLeaderboardScores(2, 'lb');");
    // NextId reads the counter without taking an id. Id 1 went with the replaced request and is
    // not given out again, so the next one is 3.
    EXPECT_EQ(RequestsManager::NextId(), 3);
}

TEST_F(ClientTest, ArgumentBracesDoNotTouchTheId) {
    StartReady();
    // The name looks like a placeholder itself. If the id were filled in by replacing {0} in the
    // finished text, the name would be changed to 0 as well.
    QuorvelBaseObject::EvalCodeDelayed(Command::SetDisplayName, nullptr, {"{0} <x>"});
    EXPECT_EQ(Code(0), "window.globalReactFunctions.apiSetDisplayName(0, '{0} <x>');");
}

TEST_F(ClientTest, ScoreReportRefusedTooOftenStaysThenSuccessRemovesIt) {
    auto& page = StartReady();
    // Holds 0 for a success and the error code otherwise, so {15, 0} reads as a refusal followed
    // by a success.
    std::vector<int> codes;
    QuorvelBaseObject::EvalCodeDelayed(
        Command::ReportLeaderboardScoresAsync,
        [&](const ResponseData& r) { codes.push_back(r.success ? 0 : static_cast<int>(r.error->code)); },
        {"lb", 5.0f, ""});
    RunFrames(1);  // evaluation answered "0": the report waits
    ASSERT_EQ(QueueSize(), 1u);
    EXPECT_TRUE(System().GetQueue()[0]->DelayedRequestWaiting());

    // Code 15 is reported to the callback but does not end the report. The queue entry and the
    // table entry must both stay, or the later success for id 0 would find no request.
    page.DispatchMessage(R"(quorvel://request_reply?{"id":0,"success":false,"error":{"code":15}})");
    EXPECT_EQ(codes, std::vector<int>{15});
    EXPECT_EQ(QueueSize(), 1u);
    EXPECT_TRUE(RequestsManager::Find(0));

    page.DispatchMessage(R"(quorvel://request_reply?{"id":0,"success":true})");
    EXPECT_EQ(codes, (std::vector<int>{15, 0}));
    EXPECT_EQ(QueueSize(), 0u);
    EXPECT_FALSE(RequestsManager::Find(0));
}

TEST_F(ClientTest, FinalRefusalsEndAReport) {
    auto& page = StartReady();
    // Unlike code 15 in the test above, each of these codes takes the report out of the queue at
    // the first refusal.
    for (int code : {7, 12, 13, 14}) {
        QuorvelBaseObject::EvalCodeDelayed(Command::ReportAchievementProgressAsync, nullptr, {1, 2});
        RunFrames(1);
        // Each round's report gets a new id, so it is read from the queue instead of being written
        // as a literal.
        int id = System().GetQueue().at(0)->ReqId();
        page.DispatchMessage("quorvel://request_reply?{\"id\":" + std::to_string(id) +
                             ",\"success\":false,\"error\":{\"code\":" + std::to_string(code) + "}}");
        EXPECT_EQ(QueueSize(), 0u) << code;
    }
}

TEST_F(ClientTest, UnknownIdAndUnreadableReplyOnlyLog) {
    auto& page = StartReady();
    quorvel::engine::LogCapture log;
    page.DispatchMessage(R"(quorvel://request_reply?{"id":99,"success":true})");
    EXPECT_TRUE(log.Has("NO SUCH COMMAND 99"));
    page.DispatchMessage("quorvel://request_reply?{not json");
    page.DispatchMessage("quorvel://request_reply");
    // The three messages give three errors in all: an unknown id, a text that is not JSON, and a
    // reply with no text.
    EXPECT_EQ(log.Texts(quorvel::engine::LogLevel::Error).size(), 3u);
}

TEST_F(ClientTest, TypedReplyReachesItsTypeOnly) {
    auto& page = StartReady();
    std::string name;
    MainController::GetPlayerPublicInfo(
        [&](const GetPlayerPublicInfoResponseData& r) { name = r.data.display_name; });
    // The first request of a fresh client has id 0; the request further down therefore has id 1.
    page.DispatchMessage(R"(quorvel://request_reply?{"id":0,"success":true,"data":{"display_name":"Ann"}})");
    EXPECT_EQ(name, "Ann");

    quorvel::engine::LogCapture log;
    bool called = false;
    // The reply to this request is a success, but there is no parser for this record type, so the
    // callback is left out and the log names the type.
    QuorvelBaseObject::EvalCodeAdvanced<GetFriendsResponseData>(
        Command::GetAchievementsInfo, [&](const GetFriendsResponseData&) { called = true; });
    page.DispatchMessage(R"(quorvel://request_reply?{"id":1,"success":true})");
    EXPECT_FALSE(called);
    EXPECT_TRUE(log.Has("You forgot to implement Commands.ParseResponse for the type GetFriendsResponseData"));
}

TEST(RequestResponse, ReplyTextsInThePageLayout) {
    std::string id, text;
    // Each send overwrites both strings before it returns, so the checks have to follow their own
    // send directly.
    auto action = [&](const std::string& s, const std::string& t) { id = s, text = t; };
    QuorvelRequestResponse::SendSuccess("s1", action);
    EXPECT_EQ(text, R"({"success": 1})");
    // The data text is inserted as it stands, so the caller must pass valid JSON.
    QuorvelRequestResponse::SendSuccess("s1", R"({"buttons": []})", action);
    EXPECT_EQ(text, R"({"success": 1, "data":{"buttons": []}})");
    QuorvelRequestResponse::SendFailed("s1", action, "Name taken", 1);
    EXPECT_EQ(id, "s1");
    EXPECT_EQ(text, R"({"success": 0, "error": {"code":1, "message": "Name taken"}})");
    auto parsed = JsonUtility::Parse(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["error"]["message"], "Name taken");
    // The quotes in the message have to be escaped, or the reply would end its string early and no
    // longer parse.
    QuorvelRequestResponse::SendFailed("s1", action, "a \"quoted\" name", 1);
    ASSERT_TRUE(JsonUtility::Parse(text));
    EXPECT_EQ((*JsonUtility::Parse(text))["error"]["message"], "a \"quoted\" name");
}

TEST_F(ClientTest, SendRequestReplyQueuesTheEscapedReply) {
    auto& page = StartReady();
    QuorvelSystem::SendRequestReply("s'1", R"({"success": 1})");
    // The reply travels inside a single-quoted script string, so the quote in the id and the
    // double quotes of the JSON each get a backslash.
    EXPECT_EQ(page.Evaluated().back(),
              R"(window.globalReactFunctions.requestReply('s\'1', '{\"success\": 1}');)");
}
