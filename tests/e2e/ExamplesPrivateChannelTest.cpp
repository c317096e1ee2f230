// The private channel screen against the reference service through the
// real web view: join, send, and a message of another player shown in the
// received-message label.
#include "examples/QuorvelPrivateChannel.h"
#include "tests/e2e/ExamplesFixture.h"

using examples::QuorvelPrivateChannel;
using examplestest::ExamplesTest;

// The player's own join and send come first, so the screen is already in the channel when Bea
// speaks.
TEST_F(ExamplesTest, PrivateChannelJoinsSendsAndShowsWhatOthersSay) {
    OpenScreen(examples::SCENE_PRIVATE_CHANNEL);
    auto* s = quorvel::engine::GameObject::Find("PrivateChannel")->GetComponent<QuorvelPrivateChannel>();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->joinedChannelId().has_value());
    SignIn();

    s->m_ChannelId->text = "squad-7";
    s->m_ChannelDisplayName->text = "Squad 7";
    ASSERT_TRUE(s->m_JoinButton->Click());
    ASSERT_TRUE(WaitForLog("Channel Joined")) << LogText();
    EXPECT_EQ(s->m_Status->text, "Channel Was Joined: squad-7");
    // Compared as an optional, so a channel that was never set fails the check instead of being
    // dereferenced.
    EXPECT_EQ(s->joinedChannelId(), std::optional<std::string>("squad-7"));

    s->m_MessageInput->text = "anyone there?";
    ASSERT_TRUE(s->m_SendButton->Click());
    ASSERT_TRUE(WaitForLog("Message Was Sent")) << LogText();
    EXPECT_EQ(s->m_Status->text, "Message Was Sent");

    examplestest::OtherPlayer bea(port, "device-of-bea", "Bea");
    ASSERT_TRUE(bea.signedIn());
    // Bea has to join under the same channel id, "squad-7", before she sends.
    ASSERT_TRUE(bea.Post("/page/chat/private/join",
                         {{"channel_id", "squad-7"}, {"display_name", "Squad 7"}}));
    ASSERT_TRUE(
        bea.Post("/page/chat/send", {{"channel_id", "squad-7"}, {"message", "right here"}}));
    // Her message reaches the screen only while frames run, hence the wait. The label is built
    // from the sender's display name, a colon and the text: "Bea" and "right here" give "Bea:
    // right here".
    ASSERT_TRUE(WaitUntil([&] { return s->m_LastRecievedMessage->text == "Bea: right here"; }))
        << s->m_LastRecievedMessage->text << "\n"
        << LogText();
    EXPECT_TRUE(log.Has("New message received"));
}
