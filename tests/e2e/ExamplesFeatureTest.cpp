// The feature tour against the reference service through the real web
// view: input errors before any call, green success texts, red "[code]:
// message" failures, the emptied message field and the authorised event's
// log lines.
#include "examples/ExampleUi.h"
#include "examples/QuorvelExample.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/PopupButtons.h"
#include "tests/e2e/ExamplesFixture.h"

using examples::ExampleUi;
using examples::QuorvelExample;
using examplestest::ExamplesTest;

namespace {
// Looks the tour up by its object's name, so it finds something only once the screen is open. Null
// means that the object or its component is missing, which each test asserts before using the
// fields.
QuorvelExample* Tour() {
    auto* o = quorvel::engine::GameObject::Find("FeatureTour");
    return o ? o->GetComponent<QuorvelExample>() : nullptr;
}
}  // namespace

// Runs bad inputs through three forms and reads the label straight after each click, with no wait,
// so the error has to be set within the click itself.
TEST_F(ExamplesTest, FeatureTourInputErrorsComeFirstAndInOrder) {
    OpenScreen(examples::SCENE_FEATURES);
    QuorvelExample* s = Tour();
    ASSERT_NE(s, nullptr);
    // One row is one click. A form with a single field leaves second null, and secondText then
    // appears only in the failure message. In the row "x" / "y" both fields are wrong and the
    // progress error is expected, which fixes the order of the checks. 99999999999 is all digits
    // but beyond a 32-bit integer's 2147483647, and it has to be refused like any other
    // non-integer.
    struct Case {
        quorvel::engine::InputField* first;
        const char* firstText;
        quorvel::engine::InputField* second;
        const char* secondText;
        quorvel::engine::Button* button;
        quorvel::engine::TextLabel* status;
        const char* expected;
    } cases[] = {
        {s->m_LeadersScores, "twelve", nullptr, "", s->m_LeadersReport, s->m_LeadersStatus,
         "Scores must be float"},
        {s->m_LeadersScores, "", nullptr, "", s->m_LeadersReport, s->m_LeadersStatus,
         "Scores must be float"},
        {s->m_AchProgress, "x", s->m_AchID, "y", s->m_AchReport, s->m_AchStatus,
         "Progress must be integer"},
        {s->m_AchProgress, "1.5", s->m_AchID, "1", s->m_AchReport, s->m_AchStatus,
         "Progress must be integer"},
        {s->m_AchProgress, "3", s->m_AchID, "y", s->m_AchReport, s->m_AchStatus,
         "ID must be integer"},
        {s->m_AchProgress, "3", s->m_AchID, "99999999999", s->m_AchReport, s->m_AchStatus,
         "ID must be integer"},
        {s->m_GuildExperience, "10.5", nullptr, "", s->m_ExpDonate, s->m_GuildStatus,
         "Experience must be integer"},
    };
    for (const Case& c : cases) {
        // Neighbouring rows expect the same message on the same label. Without this reset, a click
        // that wrote nothing would pass on the text of the row before.
        c.status->text = "stale";
        c.first->text = c.firstText;
        if (c.second)
            c.second->text = c.secondText;
        ASSERT_TRUE(c.button->Click());
        EXPECT_EQ(c.status->text, c.expected) << c.firstText << " / " << c.secondText;
        EXPECT_EQ(c.status->color, ExampleUi::FAILURE_COLOR);
    }
}

// Walks one signed-in session through the forms in turn. The steps build on each other: the login
// comes first, the score read expects the report before it, and the log is searched for the
// password only at the end.
TEST_F(ExamplesTest, FeatureTourShowsSuccessInGreenAndRefusalsAsCodeAndMessageInRed) {
    OpenScreen(examples::SCENE_FEATURES);
    QuorvelExample* s = Tour();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->m_GameLogin->Click());
    // The two reads the authorised event starts answer in either order.
    ASSERT_TRUE(WaitForLog("My achievement scores 0")) << LogText();
    ASSERT_TRUE(WaitUntil([&] { return log.Contains("My name is Demo ; avatar = "); }))
        << LogText();
    // No wait is needed here: the authorised event starts the reads whose results were just seen,
    // so its own lines are already in the log.
    EXPECT_TRUE(log.Contains("Player authorized: id = "));
    EXPECT_TRUE(log.Contains("; name = Demo;"));

    // A confirmed report: the status turns green when the page confirms it.
    s->m_LeadersName->text = examples::ExampleSettings::DEFAULT_LEADERBOARD_ID;
    s->m_LeadersScores->text = "1234";
    ASSERT_TRUE(s->m_LeadersReport->Click());
    // The wait below takes any non-empty label as the answer, which works only because the click
    // empties it first.
    EXPECT_EQ(s->m_LeadersStatus->text, "") << "the button clears the label first";
    ASSERT_TRUE(WaitUntil([&] { return !s->m_LeadersStatus->text.empty(); })) << LogText();
    EXPECT_EQ(s->m_LeadersStatus->text, "Leaders Were Reported");
    EXPECT_EQ(s->m_LeadersStatus->color, ExampleUi::SUCCESS_COLOR);

    ASSERT_TRUE(s->m_LeadersGet->Click());
    // Demo's report is the only record on the board, which is why the next check can expect rank 1
    // and global rank 1 with the score 1234.
    ASSERT_TRUE(WaitForLog("responseData.Data.Records 1")) << LogText();
    EXPECT_TRUE(
        log.Contains("NAME = Demo ; rank = 1 ; globalRank = 1 score = 1234 ; player_id = "));
    // The service counts the player among its own friends and guild mates.
    EXPECT_TRUE(log.Has("responseData.Data.Friends 1"));
    // These two counts come with the same answer as the records, so they are read without another
    // wait.
    EXPECT_TRUE(log.Has("responseData.Data.GuildMates 1"));
    EXPECT_EQ(s->m_LeadersStatus->text, "Leaders Were Reported")
        << "getting the scores leaves the label";

    // A board the game does not have is refused for good.
    s->m_LeadersName->text = "no-such-board";
    // A valid number, so the input check passes and the refusal has to come from the call itself.
    s->m_LeadersScores->text = "5";
    // The label still reads "Leaders Were Reported" from the earlier report. If this click did not
    // clear it, the wait would end at once on that old text.
    ASSERT_TRUE(s->m_LeadersReport->Click());
    ASSERT_TRUE(WaitUntil([&] { return !s->m_LeadersStatus->text.empty(); })) << LogText();
    // rfind from position 0 is a "starts with" test: the code and its brackets are fixed, the
    // wording after them is free.
    EXPECT_EQ(s->m_LeadersStatus->text.rfind("[NoSuchLeaderboard]: ", 0), 0u)
        << s->m_LeadersStatus->text;
    EXPECT_EQ(s->m_LeadersStatus->color, ExampleUi::FAILURE_COLOR);

    // Guild experience is an immediate call: the page takes the command.
    s->m_GuildExperience->text = "10";
    ASSERT_TRUE(s->m_ExpDonate->Click());
    ASSERT_TRUE(WaitUntil([&] { return !s->m_GuildStatus->text.empty(); })) << LogText();
    EXPECT_EQ(s->m_GuildStatus->text, "Experience Was Added");
    EXPECT_EQ(s->m_GuildStatus->color, ExampleUi::SUCCESS_COLOR);

    // A channel message: sent, and the field is emptied at once.
    s->m_ChannelId->text = "general";
    s->m_ChannelMessage->text = "hello squad";
    ASSERT_TRUE(s->m_ChannelSend->Click());
    // Checked before any wait, so the field has to be emptied by the click and not by the answer.
    EXPECT_EQ(s->m_ChannelMessage->text, "");
    ASSERT_TRUE(WaitUntil([&] { return !s->m_ChannelStatus->text.empty(); })) << LogText();
    EXPECT_EQ(s->m_ChannelStatus->text, "Message Was Sent");
    EXPECT_EQ(s->m_ChannelStatus->color, ExampleUi::SUCCESS_COLOR);

    ASSERT_TRUE(s->m_FriendsOpen->Click());
    ASSERT_TRUE(WaitUntil([&] { return !s->m_FriendsStatus->text.empty(); })) << LogText();
    EXPECT_EQ(s->m_FriendsStatus->text, "Friends Were Opened");
    EXPECT_EQ(s->m_FriendsStatus->color, ExampleUi::SUCCESS_COLOR);

    ASSERT_TRUE(s->m_LogOut->Click());
    ASSERT_TRUE(WaitForLog("On Player Logged Out")) << LogText();
    // Placed last so that the search covers the log of the whole session, from login to logout.
    EXPECT_FALSE(log.Contains(examples::ExampleSettings::Password()))
        << "the password is never logged";
}

// The first state comes from the real client. The second is raised by hand, so no connection has
// to be broken to see the failure text.
TEST_F(ExamplesTest, FeatureTourShowsTheConnectionStateOnScreenAsTheClientTellsIt) {
    OpenScreen(examples::SCENE_FEATURES);
    QuorvelExample* s = Tour();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->m_ConnectionStatus, nullptr);
    // The state arrives some time after the screen opens, so the label is polled; a timeout prints
    // what it showed last.
    ASSERT_TRUE(WaitUntil([&] { return s->m_ConnectionStatus->text == "Quorvel connection: ready"; }))
        << s->m_ConnectionStatus->text << "\n"
        << LogText();
    EXPECT_EQ(s->m_ConnectionStatus->color, ExampleUi::SUCCESS_COLOR);
    EXPECT_TRUE(log.Has("Quorvel connection: ready")) << "and in the output";

    quorvel::ConnectionStateEvent down;
    down.state = quorvel::ConnectionState::Unreachable;
    down.next_try_seconds = 8;
    down.reason = "http://127.0.0.1:1/social: connection refused";
    // The label is read right after this call, so the handler has to update it before Raise
    // returns. The event's 8 becomes "next try in 8 s" and its reason goes in the brackets.
    quorvel::Events::OnConnectionStateChanged.Raise(down);
    EXPECT_EQ(s->m_ConnectionStatus->text,
              "Quorvel connection: unreachable, next try in 8 s (http://127.0.0.1:1/social: connection refused)");
    EXPECT_EQ(s->m_ConnectionStatus->color, ExampleUi::FAILURE_COLOR);
}

// Tells replaced hooks from added ones by subscribing first and opening the screen afterwards; in
// the other order the screen could not displace these handlers. One hook of each kind is tried
// with an old handler.
TEST_F(ExamplesTest, FeatureTourReplacesTwelveHooksAndAddsToTheLastThree) {
    int oldLogout = 0, oldFriend = 0;
    quorvel::Events::OnPlayerLoggedOut += [&] { ++oldLogout; };
    quorvel::Events::OnNewFriendRequest += [&](const quorvel::FriendEvent&) { ++oldFriend; };
    OpenScreen(examples::SCENE_FEATURES);

    // Raised by hand, with no logout behind it: the old counter has to stay at 0 while the
    // screen's own handler writes its line.
    quorvel::Events::OnPlayerLoggedOut.Raise();
    EXPECT_EQ(oldLogout, 0) << "replaced";
    EXPECT_TRUE(log.Has("On Player Logged Out"));
    quorvel::FriendEvent f;
    f.friend_id = "42";
    f.display_name = "Bea";
    quorvel::Events::OnNewFriendRequest.Raise(f);
    // Here both have to run: the earlier handler counts to 1 and the screen's logs the request.
    EXPECT_EQ(oldFriend, 1) << "kept";
    EXPECT_TRUE(log.Has("A new friend request received: 42 : Bea"));

    // The optional has to hold a value, and that value is the empty text. An optional without a
    // value would not compare equal.
    EXPECT_EQ(quorvel::Events::OnNewGuildRequest.Raise(quorvel::AskNewGuildEvent{}),
              std::optional<std::string>(""))
        << "the guild is allowed";
    auto buttons = quorvel::Events::OnPopupOpened.Raise(quorvel::PopupAppearedEvent{});
    // Two separate checks: that the hook returned something, and that the pointer inside it is not
    // null.
    ASSERT_TRUE(buttons && *buttons);
    const auto& all = (*buttons)->AllButtons();
    // Asserted, not just expected, because the lines below index both entries.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].m_Title, "Test Button");
    EXPECT_EQ(all[0].m_Type, quorvel::ButtonType::Info);
    EXPECT_EQ(all[1].m_Title, "Warn Button");
    EXPECT_EQ(all[1].m_Type, quorvel::ButtonType::Warning);
    (*buttons)->ButtonClicked(all[0].m_Id);
    // The Info button's click is expected as the newest entry at Warning level; the second button
    // is checked by its text alone.
    EXPECT_EQ(log.Texts(quorvel::engine::LogLevel::Warning).back(), "Test Button Clicked");
    (*buttons)->ButtonClicked(all[1].m_Id);
    EXPECT_TRUE(log.Has("Warn Button Clicked"));
}

// Uses a second player beside the signed-in one, since the line under test is the one for a
// message received from somebody else.
TEST_F(ExamplesTest, FeatureTourLogsAChannelMessageOfAnotherPlayer) {
    OpenScreen(examples::SCENE_FEATURES);
    SignIn();
    examplestest::OtherPlayer bea(port, "device-of-bea", "Bea");
    ASSERT_TRUE(bea.signedIn());
    // The page listens for messages from the moment its poll starts, which
    // may be just after the login: Bea says it again until it is heard.
    const std::string heard =
        "New Message received from user Bea (" + bea.id + "); Placement = Channel";
    // Up to ten sends, each followed by a short wait whose result is ignored, because the loop
    // condition reads the log again. Once the line is there, no further message goes out.
    for (int i = 0; i < 10 && !log.Has(heard); ++i) {
        ASSERT_TRUE(
            bea.Post("/page/chat/send", {{"channel_id", "general"}, {"message", "hi all"}}));
        WaitForLog(heard, 3);
    }
    // Asks only that the line is present, so a message heard more than once does no harm.
    EXPECT_TRUE(log.Has(heard)) << LogText();
}
