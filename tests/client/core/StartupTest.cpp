// Start-up of the client: configuration checks, the one service object, the
// page address and the state the web view is left in.
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "quorvel/client/core/GameStartData.h"
#include "quorvel/client/core/QuorvelTimer.h"
#include "quorvel/client/core/TextForms.h"
#include "quorvel/engine/core/Screen.h"
#include "quorvel/engine/device/Device.h"
#include "quorvel/engine/store/FilePrefs.h"

using namespace quorvel;
using clienttest::ClientTest;

// Follows a game's configuration into a running client. The start data becomes JSON, is
// percent-encoded into the page address, and the web view loads that address on its first frame.
// Init creates a single service object that keeps the configuration it was first given; later
// calls and later copies must leave it alone. The remaining cases cover calls made before Init, a
// stored preference, commands that open the window, and a page that fails to load.
TEST(GameStartDataText, CompactJsonInFieldOrderPercentEncoded) {
    GameStartData d("g", "k", -1, "d", 3, 0);
    EXPECT_EQ(d.ToJsonText(),
              R"({"game_id":"g","public_key":"k","platform":-1,"device_id":"d","version":3,"game_login":0,"editor":0})");
    // Braces, quotes, colons and commas are encoded, while letters, digits, the underscore and the
    // minus sign stay, so -1 remains readable.
    EXPECT_EQ(d.AdditionalPath(),
              "/#/plugin/?data=%7B%22game_id%22%3A%22g%22%2C%22public_key%22%3A%22k%22%2C%22platform%22%3A-1%2C"
              "%22device_id%22%3A%22d%22%2C%22version%22%3A3%2C%22game_login%22%3A0%2C%22editor%22%3A0%7D");
}

TEST_F(ClientTest, StartUpGivesThePageAddressAndAHiddenFramedWindow) {
    // Set before the start, because the first frame of the window is taken from the screen: the
    // width checked below is 800.
    quorvel::engine::Screen::SetSize(800, 600);
    auto config = MakeConfig();
    auto& page = Start(config);
    ASSERT_TRUE(QuorvelSystem::Instance());
    EXPECT_EQ(config->Platform, Platform::AndroidGooglePlay);  // in the game's own record
    EXPECT_EQ(QuorvelSystem::GetConfig(), config);
    GameStartData expected("g", "k", -1, quorvel::engine::Device::UniqueId(), 3, 0);
    EXPECT_EQ(page.startUrl, "http://127.0.0.1:9/page" + expected.AdditionalPath());
    EXPECT_EQ(page.Logger().level, 0);
    EXPECT_FALSE(System().WebViewVisible());
    // The colour parts run from 0 to 1. The divisor is a float because 54 / 255 in whole numbers
    // would be 0.
    EXPECT_FLOAT_EQ(page.backgroundColor().r, 54 / 255.0f);
    EXPECT_FLOAT_EQ(page.appliedFrame().width, 800);
    EXPECT_TRUE(System().gameObject().persistent());
    EXPECT_TRUE(System().GetComponent<QuorvelTimer>());
    RunFrames(1);  // the web view loads its start address when it starts
    ASSERT_EQ(page.Loads().size(), 1u);
    EXPECT_EQ(page.Loads()[0], page.startUrl);
    EXPECT_FALSE(page.shown());
}

TEST_F(ClientTest, StartUpRefusalsAndChecks) {
    quorvel::engine::LogCapture log;
    MainController::Init(nullptr);
    EXPECT_TRUE(log.Has("You need to provide a proper Config for InitializeQuorvel"));
    MainController::Open();
    EXPECT_TRUE(log.Has("Quorvel Error: you should call Quorvel.QuorvelBase.Init();"));
    // Neither refused call may leave a service object behind, or the proper start below would
    // count as a second one.
    EXPECT_FALSE(QuorvelSystem::Instance());

    // An empty id and key are reported but do not stop the start; the page address simply carries
    // an empty game_id.
    auto first = MakeConfig("", "");
    auto& page = Start(first);
    EXPECT_TRUE(log.Has("Please provide Game Id in InitializeQuorvel"));
    EXPECT_TRUE(log.Has("Please provide Game Public Key in InitializeQuorvel"));
    EXPECT_NE(TextForms::PercentDecode(page.startUrl).find(R"("game_id":"")"), std::string::npos);

    MainController::Init(MakeConfig("other"));
    EXPECT_TRUE(log.Has("Quorvel was already Initialized"));
    // Compares the pointers: the second Init must not swap the configuration of the running
    // client.
    EXPECT_EQ(QuorvelSystem::GetConfig(), first);
}

TEST_F(ClientTest, ASecondObjectFromTheTemplateDestroysItself) {
    Start();
    QuorvelSystem* first = QuorvelSystem::Instance();
    quorvel::engine::LogCapture log;
    quorvel::engine::GameObject* second = quorvel::engine::GameObject::Instantiate(QuorvelSystem::TEMPLATE_NAME);
    ASSERT_TRUE(second);
    // The copy is already marked destroyed when Instantiate returns, before a frame has run.
    EXPECT_TRUE(second->IsDestroyed());
    EXPECT_EQ(log.Texts(quorvel::engine::LogLevel::Warning).size(), 1u);
    RunFrames(1);
    // The end of the copy must not clear or replace the instance that was there first.
    EXPECT_EQ(QuorvelSystem::Instance(), first);
}

TEST_F(ClientTest, ShakeSettingIsReadFromThePreferences) {
    // Stored before the start so that the new service object finds it.
    quorvel::engine::FilePrefs::Instance().SetInt(QuorvelSystem::ACTIVATE_ON_SHAKE_KEY, 1);
    Start();
    EXPECT_TRUE(System().ActivateOnShake());
}

TEST_F(ClientTest, WindowCommandsOpenTheWindowFirst) {
    auto& page = StartReady();
    // With results held back the first command cannot finish, so both commands can still be seen
    // in the queue in their order.
    page.holdResults = true;
    MainController::OpenLeaderboards();
    EXPECT_TRUE(page.shown());
    ASSERT_EQ(QueueSize(), 2u);
    EXPECT_EQ(Code(0), "window.globalReactFunctions.apiQuorvelWasOpened();");
    EXPECT_EQ(Code(1), "window.globalReactFunctions.apiOpenLeaderboards();");
}

TEST_F(ClientTest, PageErrorShowsTheLocalErrorPage) {
    auto& page = Start();
    page.RaisePageError(-2, "offline");
    EXPECT_EQ(page.CurrentUrl(), "error");
    // The local page carries an address in the same scheme that the real page uses for its
    // messages to the client.
    EXPECT_NE(page.LastHtml().find("quorvel://action"), std::string::npos);
}
