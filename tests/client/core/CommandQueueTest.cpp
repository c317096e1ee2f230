// The page command queue: readiness, replacement, priority, the length limit,
// report ordering and resends, result handling and stale results.
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "quorvel/client/core/RequestsManager.h"

using namespace quorvel;
using clienttest::ClientTest;

namespace {
using clienttest::P;
// Turns each answer into one number: 0 for success, otherwise the error's code. It reads the error
// without a check, so a failure must carry one. The callback keeps a reference to the vector,
// which has to outlive the queued command.
ResponseCallback Record(std::vector<int>& codes) {
    return [&codes](const ResponseData& r) { codes.push_back(r.success ? 0 : static_cast<int>(r.error->code)); };
}
// The score travels as text in a quoted slot, so 1 arrives at the page as '1'.
void ReportScore(const char* board, float score) {
    QuorvelBaseObject::EvalCodeDelayed(Command::ReportLeaderboardScoresAsync, nullptr, {board, score, ""});
}
}  // namespace

// With the results held back, the test can see that each command waits for the result of the one
// before it.
TEST_F(ClientTest, NothingLeavesBeforeReadyThenOnePerHandledResult) {
    auto& page = Start();
    QuorvelBaseObject::EvalCode(Command::SetConfig, nullptr, {"a"});
    QuorvelBaseObject::EvalCode(Command::SetKeyboardOffset, nullptr, {"b"});
    QuorvelBaseObject::EvalCode(Command::SetDefaultChannel, nullptr, {"c"});
    // Long enough for several periodic checks, none of which may send while the page is not ready.
    RunFor(3);
    EXPECT_TRUE(page.Evaluated().empty());

    page.holdResults = true;
    page.PostMessage("quorvel://qv_ready");
    RunFrames(1);  // readiness checks the queue at once
    ASSERT_EQ(page.Evaluated().size(), 1u);
    EXPECT_EQ(page.Evaluated()[0], P + "apiSetConfig('a');");
    page.Release();
    // One frame is enough here: a handled result removes the head and sends the next command
    // without waiting for the periodic check.
    RunFrames(1);
    ASSERT_EQ(page.Evaluated().size(), 2u);
    EXPECT_EQ(page.Evaluated()[1], P + "apiSetKeyboardOffset('b');");
    page.Release();
    RunFrames(1);
    EXPECT_EQ(page.Evaluated().size(), 3u);
    page.Release();
    RunFrames(1);
    EXPECT_EQ(QueueSize(), 0u);
}

// The head is never replaced, since it may already be with the page. Behind it, a window command
// takes the place of another window command even if the two open different windows, and a repeated
// login takes the place of the earlier one.
TEST_F(ClientTest, WindowAndSameCommandsReplaceBehindTheHead) {
    auto& page = StartReady();
    page.holdResults = true;
    QuorvelSystem::EvaluateCommand(Command::OpenLeaderBoards, false, nullptr);  // head, in flight
    QuorvelSystem::EvaluateCommand(Command::OpenAchievements, false, nullptr);  // appended behind the head
    QuorvelSystem::EvaluateCommand(Command::OpenFriends, false, nullptr);       // takes its place
    ASSERT_EQ(QueueSize(), 2u);
    EXPECT_EQ(Code(0), P + "apiOpenLeaderboards();");
    EXPECT_EQ(Code(1), P + "apiOpenFriends();");

    QuorvelBaseObject::EvalCodeHighPriority(Command::AuthorizeAsGuest, nullptr, {"one"});
    QuorvelBaseObject::EvalCode(Command::SetConfig, nullptr, {"x"});
    QuorvelBaseObject::EvalCodeHighPriority(Command::AuthorizeAsGuest, nullptr, {"two"});
    // The guest login was at the head, so the second one goes in front of it.
    ASSERT_EQ(QueueSize(), 5u);
    EXPECT_EQ(Code(0), P + "apiAuthAsGuest('two');");
    EXPECT_EQ(Code(1), P + "apiAuthAsGuest('one');");
    // The queue is now two, one, leaderboards, friends, x. The new login finds "one" at position
    // 1, behind the head, and replaces it there, so the length stays at 5.
    QuorvelBaseObject::EvalCodeHighPriority(Command::AuthorizeAsGuest, nullptr, {"three"});
    EXPECT_EQ(Code(1), P + "apiAuthAsGuest('three');");
    EXPECT_EQ(QueueSize(), 5u);
}

// A high priority command goes to position 0 even while the old head waits for its result. It is
// not sent on the spot but by the next periodic check, about a second later.
TEST_F(ClientTest, HighPriorityGoesBeforeTheCommandInFlight) {
    auto& page = StartReady();
    page.holdResults = true;
    QuorvelBaseObject::EvalCode(Command::SetConfig, nullptr, {"first"});
    ASSERT_EQ(page.Evaluated().size(), 1u);
    QuorvelBaseObject::EvalCodeHighPriority(Command::AuthorizeAsGuest, nullptr, {"me"});
    EXPECT_EQ(page.Evaluated().size(), 1u);  // nothing sent at once
    EXPECT_EQ(Code(0), P + "apiAuthAsGuest('me');");
    RunFor(1.05);
    ASSERT_EQ(page.Evaluated().size(), 2u);
    EXPECT_EQ(page.Evaluated()[1], P + "apiAuthAsGuest('me');");
}

// One config, one report and 97 messages make 99 commands. The next message would be the
// hundredth, so the first report is dropped and the length stays at 99. The config at the head and
// the messages are left alone.
TEST_F(ClientTest, LengthLimitDropsTheFirstReportOnly) {
    Start();  // not ready: everything stays queued
    QuorvelBaseObject::EvalCode(Command::SetConfig, nullptr, {"head"});
    ReportScore("lb", 1);
    for (int i = 0; i < 97; ++i) QuorvelBaseObject::EvalCode(Command::SendMessage, nullptr, {"c", i});
    ASSERT_EQ(QueueSize(), 99u);
    quorvel::engine::LogCapture log;
    QuorvelBaseObject::EvalCode(Command::SendMessage, nullptr, {"c", "last"});
    EXPECT_EQ(QueueSize(), 99u);
    // The dropped report stood at position 1, right behind the head, and carries request id 0 in
    // its code.
    EXPECT_TRUE(log.Has("Removed old request 1 > " + P + "apiReportLeaderboardScoresAsync(0, 'lb', '1', '');"));
    // Without reports, the queue grows past the limit.
    for (int i = 0; i < 5; ++i) QuorvelBaseObject::EvalCode(Command::SendMessage, nullptr, {"c", i});
    EXPECT_EQ(QueueSize(), 104u);
}

// A report stays queued until a request_reply with its id arrives; the result of the script call
// alone does not finish it. The ids are 0 for 'a', 1 for 'b' and 2 for the achievement. Score 'b'
// has to wait for 'a', while the achievement may overtake it.
TEST_F(ClientTest, ScoreReportsKeepOrderAchievementsDoNotAndResendAfterTenSeconds) {
    auto& page = StartReady();
    ReportScore("a", 1);
    ReportScore("b", 2);
    QuorvelBaseObject::EvalCodeDelayed(Command::ReportAchievementProgressAsync, nullptr, {7, 3});
    RunFor(3.5);  // first report answered "0" and waiting; checks go on
    ASSERT_EQ(QueueSize(), 3u);
    std::vector<std::string> sent = page.Evaluated();
    // Several checks have passed by now, yet each of the two reports went out just once, because
    // the resend time is not over.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], P + "apiReportLeaderboardScoresAsync(0, 'a', '1', '');");
    EXPECT_EQ(sent[1], P + "apiReportAchievementProgressAsync(2, 7, 3);");

    page.ClearEvaluated();
    RunFor(7.0);  // 10.5 s since the first send
    // The achievement may be sent again in this time too, so only the first line is compared
    // exactly.
    ASSERT_GE(page.Evaluated().size(), 1u);
    EXPECT_EQ(page.Evaluated()[0], sent[0]);  // same code, same id
    for (const auto& line : page.Evaluated()) EXPECT_EQ(line.find("'b'"), std::string::npos) << line;

    // The reply closes request 0, which takes 'a' out of the way and lets the next check send 'b'
    // with its own id 1.
    page.DispatchMessage(R"(quorvel://request_reply?{"id":0,"success":true})");
    RunFor(1.05);
    EXPECT_EQ(page.Evaluated().back(), P + "apiReportLeaderboardScoresAsync(1, 'b', '2', '');");
}

// After a second send only the result of that later send counts. Taking the first one would end
// the command with a failure the page reported for an older attempt.
TEST_F(ClientTest, StaleResultIsIgnored) {
    auto& page = StartReady();
    page.holdResults = true;
    std::vector<int> codes;
    QuorvelBaseObject::EvalCode(Command::SetConfig, Record(codes), {"x"});
    RunFor(1.05);  // the periodic check hands it over again
    ASSERT_EQ(page.HeldCount(), 2u);
    // Error code 9 ends a command, so if this late result were accepted, the callback would hear 9
    // and the queue would be empty.
    page.Release(0, quorvel::engine::WebViewResult{"", "0", R"({"success":false,"error":{"code":9}})"});
    RunFrames(1);
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(QueueSize(), 1u);
    // The older result is gone, so index 0 is now the result of the second send.
    page.Release(0);
    RunFrames(1);
    EXPECT_EQ(codes, std::vector<int>{0});
    EXPECT_EQ(QueueSize(), 0u);
}

// Codes 2 and 5, an empty answer and a result code other than "0" keep the command for another
// try. Code 9, a success and an answer that is not JSON end it. The callback hears the outcome in
// both cases, so it can be called more than once for one command.
TEST_F(ClientTest, ResultsHoldOrEndTheCommand) {
    struct Case {
        const char* data;
        const char* resultCode;
        int told;  // code the callback hears (0: success)
        bool stays;
    } cases[] = {
        {R"({"success":false,"error":{"code":2}})", "0", 2, true},
        {R"({"success":false,"error":{"code":5}})", "0", 5, true},
        {"", "0", 5, true},
        {"x", "3", 1, true},
        {R"({"success":false,"error":{"code":9}})", "0", 9, false},
        {R"({"success":true})", "0", 0, false},
        {"not json", "0", 1, false},
    };
    auto& page = StartReady();
    for (const auto& c : cases) {
        page.holdResults = true;
        std::vector<int> codes;
        std::string message;
        QuorvelBaseObject::EvalCode(Command::SetConfig, [&](const ResponseData& r) {
            codes.push_back(r.success ? 0 : static_cast<int>(r.error->code));
            if (r.error) message = r.error->message;
        }, {"x"});
        ASSERT_EQ(page.HeldCount(), 1u);
        page.Release(0, quorvel::engine::WebViewResult{"", c.resultCode, c.data});
        // Switched off before the frame runs, so that the second try of a kept command is answered
        // by itself.
        page.holdResults = false;
        RunFrames(1);
        EXPECT_EQ(codes, std::vector<int>{c.told}) << c.data;
        EXPECT_EQ(QueueSize(), c.stays ? 1u : 0u) << c.data;
        if (std::string(c.resultCode) == "3") {
            EXPECT_EQ(message, "Error occurred: 3");
        }
        if (std::string(c.data) == "not json") {
            EXPECT_EQ(message, "not json");
        }
        // The queue has to be empty before the next row. Otherwise HeldCount would be wrong there,
        // and a kept command would call back into variables of a finished round.
        if (c.stays) {
            RunFor(1.05);  // tried again at the next check, and accepted
            EXPECT_EQ(QueueSize(), 0u) << c.data;
        }
    }
}

// Two ways to have no page. Without a service object or a config the command is dropped and no
// object appears. With a config from an earlier start, the next command brings up a new service
// object.
TEST_F(ClientTest, NoServiceObjectDropsAndAGoneWebViewRestarts) {
    quorvel::engine::LogCapture log;
    std::vector<int> codes;
    QuorvelBaseObject::EvalCode(Command::SetConfig, Record(codes), {"x"});
    EXPECT_TRUE(log.Has("Quorvel wasn't properly initialized"));
    EXPECT_TRUE(log.Has("You need to provide a proper Config for InitializeQuorvel"));
    EXPECT_FALSE(QuorvelSystem::Instance());

    auto& page = StartReady();
    QuorvelSystem* first = QuorvelSystem::Instance();
    page.RequestClose();  // the web view's own close button: no handler, it goes
    RunFrames(1);
    EXPECT_FALSE(first->HasWebView());
    QuorvelBaseObject::EvalCode(Command::SetConfig, Record(codes), {"y"});
    EXPECT_NE(QuorvelSystem::Instance(), first);
    EXPECT_TRUE(QuorvelSystem::Instance()->HasWebView());
    // The command waits in the queue of the new object, whose page has not reported ready yet.
    EXPECT_EQ(QueueSize(), 1u);
}
