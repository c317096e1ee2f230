// The window: opening queues QuorvelWasOpened, closing raises the event,
// automatic framing until SetFrame, the safe area command.
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/engine/core/Screen.h"

using namespace quorvel;
using clienttest::ClientTest;

namespace {

using clienttest::P;

// Drives the window through MainController and the screen size, then reads the outcome from the
// scripted page and the request queue. Without a fixed frame the window takes the screen's size on
// the next frame; SetFrame applies at once and ends that following. Most cases only call Start, so
// the page is never ready and queued commands stay where they can be examined.
class WindowTest : public ClientTest {
protected:
    // The screen size is shared state that outlives a test, so it is put back for the tests that
    // run afterwards.
    void TearDown() override {
        quorvel::engine::Screen::SetSize(1280, 720);
        ClientTest::TearDown();
    }
};

TEST_F(WindowTest, LeaderboardsOpenTheWindowBeforeTheirCommand) {
    auto config = MakeConfig();
    config->OpenWithFade = true;
    auto& page = Start(config);
    RunFrames(1);
    MainController::OpenLeaderboards();
    ASSERT_EQ(QueueSize(), 2u);
    EXPECT_EQ(Code(0), P + "apiQuorvelWasOpened();");
    EXPECT_EQ(Code(1), P + "apiOpenLeaderboards();");
    EXPECT_TRUE(page.shown());
    EXPECT_TRUE(page.transition().fade) << "the game's configuration fades in";
    EXPECT_FLOAT_EQ(page.transition().duration, 0.4f);
}

TEST_F(WindowTest, CloseRaisesTheEventEvenWhenAlreadyHidden) {
    auto& page = Start();
    RunFrames(1);
    int closed = 0;
    Events::OnQuorvelClosed += [&] { ++closed; };
    // The window was never opened here, so both calls find it hidden and each still raises the
    // event.
    MainController::Close();
    MainController::Close();
    EXPECT_EQ(closed, 2);
    EXPECT_FALSE(page.shown());
}

TEST_F(WindowTest, TheWindowFollowsTheScreenUntilAFixedFrame) {
    auto& page = Start();
    page.safeArea = "10,0,20,0";
    RunFrames(1);
    EXPECT_EQ(page.appliedFrame(), (quorvel::engine::Rect{0, 0, 1280, 720}));
    quorvel::engine::Screen::SetSize(720, 1280);  // the device turns
    RunFrames(1);
    EXPECT_EQ(page.appliedFrame(), (quorvel::engine::Rect{0, 0, 720, 1280}));
    bool sent = false;
    // Searches the whole queue, since the command's position is not part of the rule. The text
    // 10,0,20,0 becomes four separate arguments.
    for (auto& c : System().GetQueue())
        if (c->Code() == P + "apiSetSafeArea(10, 0, 20, 0);") sent = true;
    EXPECT_TRUE(sent);

    MainController::SetFrame({10, 20, 300, 400});
    EXPECT_EQ(page.appliedFrame(), (quorvel::engine::Rect{10, 20, 300, 400}));
    quorvel::engine::Screen::SetSize(1000, 500);
    RunFrames(2);
    EXPECT_EQ(page.appliedFrame(), (quorvel::engine::Rect{10, 20, 300, 400})) << "a fixed frame stays";
}

TEST_F(WindowTest, SafeAreaTextsThatAreNotFourNumbersSendNothing) {
    // In order: no text, three numbers, a letter among the numbers, and a number that is not
    // whole.
    for (const char* text : {"", "10,0,20", "10,x,20,0", "1.5,0,0,0"}) {
        auto& page = Start();
        page.safeArea = text;
        size_t before = QueueSize();
        System().UpdateSafeArea();
        EXPECT_EQ(QueueSize(), before) << text;
        // The service object has to be gone before the next round, or its Start would be refused
        // as a second initialisation.
        quorvel::engine::GameObject::Destroy(&System().gameObject());
        RunFrames(1);
    }
}

TEST_F(WindowTest, TheCloseButtonNeedsAStartedClient) {
    quorvel::engine::LogCapture log;
    MainController::SetCloseButtonVisible(true);
    EXPECT_TRUE(log.Has("You need to initialize Quorvel first"));
    auto& page = Start();
    MainController::SetCloseButtonVisible(true);
    EXPECT_TRUE(page.closeButtonVisible());
}

}  // namespace
