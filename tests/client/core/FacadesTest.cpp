// The facades: each call's command text, priority and kind of reply.
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "quorvel/client/core/Auth.h"
#include "quorvel/client/core/Chat.h"
#include "quorvel/client/core/Social.h"
#include "quorvel/client/core/User.h"

using namespace quorvel;
using clienttest::ClientTest;

namespace {

using clienttest::P;

// Starting in SetUp gives each test a running client whose page never reports ready, so the texts
// the facades build can be compared without anything being sent.
class FacadesTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Start();
        RunFrames(1);  // loaded, not ready: queued commands stay readable
    }
};

// The rows pin down how values are written: 1234.0f loses its decimals, booleans become 1 or 0,
// extra score data is percent-encoded, and a quote in a name gets a backslash. The place of the id
// differs as well; a chat message carries it last.
TEST_F(FacadesTest, CallsFillTheirTemplates) {
    struct Case {
        std::function<void()> call;
        std::string code;  // "<n>" stands for the request id
    } cases[] = {
        {[] { Social::ReportLeaderboardScore("lb", 1234.0f); }, "apiReportLeaderboardScoresAsync(<n>, 'lb', '1234', '');"},
        {[] { Social::ReportLeaderboardScore("lb", 1.5f, std::string("a b&c")); },
         "apiReportLeaderboardScoresAsync(<n>, 'lb', '1.5', 'a%20b%26c');"},
        {[] { Social::ReportAchievementProgress(7, 3); }, "apiReportAchievementProgressAsync(<n>, 7, 3);"},
        {[] { Social::GetGuildInfo(true); }, "apiGetGuildInfo(<n>, 1);"},
        {[] { Social::CreateNewGuild("G", "d", false); }, "apiCreateGuild(<n>, 'G', 'd', 0);"},
        {[] { Social::GetFriends(FriendState::IncomingRequest); }, "apiGetFriends(<n>, 2);"},
        {[] { Social::KickGuildMember("m1"); }, "apiRejectGuildMember(<n>, 'm1');"},
        {[] { User::SetDisplayName("O'Brien"); }, "apiSetDisplayName(<n>, 'O\\'Brien');"},
        {[] { User::SetAvatar(4); }, "apiSetAvatar(<n>, 4);"},
        {[] { Chat::SendMessageToChannel("c1", std::string("hi")); }, "apiSendMessage('c1', 'hi', <n>);"},
        {[] { Chat::JoinPrivateChannel("p", "Private"); }, "apiJoinPrivateChannel(<n>, 'p', 'Private');"},
        {[] { Auth::ForceLogout(); }, "apiForceLogout();"},
    };
    for (auto& c : cases) {
        // The queue must grow by exactly one for each row, so a row whose command replaced a
        // waiting one would fail here.
        size_t before = QueueSize();
        c.call();
        ASSERT_EQ(QueueSize(), before + 1) << c.code;
        const auto& cmd = System().GetQueue().back();
        std::string expected = c.code;
        // The id is taken from the queued command instead of being counted along. The logout has
        // no id, so its text is compared as it stands.
        if (auto at = expected.find("<n>"); at != std::string::npos)
            expected.replace(at, 3, std::to_string(cmd->ReqId()));
        EXPECT_EQ(cmd->Code(), P + expected);
    }
}

// Empty text and no text are both dropped without a word to the caller. The two seconds give a
// late callback time to show itself.
TEST_F(FacadesTest, AnEmptyChatMessageSendsAndCallsNothing) {
    bool called = false;
    Chat::SendMessageToChannel("c1", std::string(""), [&](const ResponseData&) { called = true; });
    Chat::SendMessageToChannel("c1", std::nullopt, [&](const ResponseData&) { called = true; });
    RunFor(2);
    EXPECT_EQ(QueueSize(), 0u);
    EXPECT_FALSE(called);
}

// Both queries were queued first, but the login is sent with high priority and ends up at position
// 0.
TEST_F(FacadesTest, LoginsGoBeforeWaitingCommands) {
    Social::GetAchievementsInfo();
    User::GetPlayerPublicInfo();
    Auth::AuthorizeAsGuest("Ann");
    EXPECT_EQ(Code(0), P + "apiAuthAsGuest('Ann');");
}

// Kick and reject build the same page call for the same member, so the later one replaces the
// earlier one although their ids differ.
TEST_F(FacadesTest, KickReplacesAWaitingRejectOfTheSameMember) {
    // The head is never replaced, so another command has to stand there for the reject to be
    // replaceable.
    Social::GetAchievementsInfo();  // the head
    Social::RejectGuildMember("m1");
    // Read now, because the kick below takes this command out of the queue.
    int rejectId = System().GetQueue().back()->ReqId();
    Social::KickGuildMember("m1");
    ASSERT_EQ(QueueSize(), 2u);
    int kickId = System().GetQueue().back()->ReqId();
    EXPECT_GT(kickId, rejectId);
    EXPECT_EQ(Code(1), P + "apiRejectGuildMember(" + std::to_string(kickId) + ", 'm1');");
}

}  // namespace

namespace {

TEST_F(ClientTest, ACredentialsLoginNeverLogsItsPassword) {
    auto& page = StartReady();
    // An answer that is not JSON makes the command fail, and the failure is logged together with
    // the command. That is the moment the password could slip into the log.
    page.Respond("apiAuthWithCredentials", "<html>not a reply</html>");
    quorvel::engine::LogCapture log;
    Auth::AuthorizeWithCredentials("demo", "s3cret-Passw0rd", "Demo");
    RunFor(2);
    // Shows that the login really reached the page; without this, a log free of the password would
    // prove nothing.
    ASSERT_FALSE(page.Evaluated().empty());
    EXPECT_TRUE(log.Contains("apiAuthWithCredentials(...)")) << "the failure is still reported";
    EXPECT_FALSE(log.Contains("s3cret-Passw0rd"));
}

}  // namespace
