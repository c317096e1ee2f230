// The title and nickname scenes, the bomb's own timer and glide, and the
// advert request on the way back to the title.
#include <gtest/gtest.h>

#include "game/AdvertShowing.h"
#include "game/IDSelectionCamera.h"
#include "game/TitleCamera.h"
#include "game/ZoomText.h"
#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/Input.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/VideoPlayer.h"
#include "quorvel/engine/core/World.h"
#include "quorvel/engine/store/DataFolder.h"
#include "tests/game/GameFixture.h"

using namespace defusal;
using gametest::GameTest;

using Calls = std::vector<std::string>;

// Drives the title, nickname and game scenes by stepping simulated time, then looks at the active
// scene, the state of components, the stored nickname and the calls the fixture recorded. Tests
// that need the game store a profile first, because opening it without a nickname leads to the
// nickname scene. NicknameTest adds typing and button presses, and AdvertTest plays whole rounds
// with a counter in place of the advert component.
TEST_F(GameTest, TheTitleVideoLeadsToTheGameOnlyAfterItWasSeenPlaying) {
    storeProfile("Ann");
    quorvel::engine::SceneManager::LoadSceneNow(SCENE_TITLE);
    RunFor(1);
    EXPECT_EQ(quorvel::engine::SceneManager::ActiveSceneName(), SCENE_TITLE);
    RunFor(4);
    EXPECT_EQ(quorvel::engine::SceneManager::ActiveSceneName(), SCENE_GAME);
}

TEST_F(GameTest, ATitleVideoThatNeverStartsKeepsTheTitleOpen) {
    quorvel::engine::SceneManager::LoadSceneNow(SCENE_TITLE);
    // Set right after loading, before a frame has run, so the video never gets to play. The 30
    // seconds are six times what the normal title needs at most in the test above.
    quorvel::engine::World::Get().FindComponent<quorvel::engine::VideoPlayer>()->playable = false;
    RunFor(30);
    EXPECT_EQ(quorvel::engine::SceneManager::ActiveSceneName(), SCENE_TITLE);
}

class NicknameTest : public GameTest {
protected:
    // The frame after loading lets the screen start and take the focus. The returned pointer
    // belongs to this load of the scene, so fetch it again after each reload.
    IDSelectionCamera* openNickname() {
        quorvel::engine::SceneManager::LoadSceneNow(SCENE_NICKNAME);
        RunFrames(1);
        return quorvel::engine::World::Get().FindComponent<IDSelectionCamera>();
    }
    void type(const std::string& text) {
        quorvel::engine::Input::TextInput(text);
        RunFrames(1);
    }
    // Clicks the button without going through the pointer, then runs a frame for the effect to
    // show. The named button must exist in the current scene, as the lookup is not checked.
    void press(const char* button) {
        quorvel::engine::GameObject::Find(button)->GetComponent<quorvel::engine::Button>()->Click();
        RunFrames(1);
    }
    // Reads through a new FilePrefs instead of the shared one, so the test sees what was written
    // to the file and not just a value set in memory.
    std::string storedNick() {
        quorvel::engine::FilePrefs fromFile;
        return fromFile.GetString("NickName", "<none>");
    }
};

TEST_F(NicknameTest, TheFieldStartsWithTheCurrentNicknameAndTheFocus) {
    MainCameraController::nickName = "Ann";
    IDSelectionCamera* screen = openNickname();
    EXPECT_EQ(screen->nickInputField->text, "Ann");
    EXPECT_TRUE(screen->nickInputField->focused());
}

TEST_F(NicknameTest, NamesShorterThanThreeUtf16UnitsAreRefusedSilently) {
    // The limit counts UTF-16 units, not bytes or characters. Two three-byte UTF-8 sequences are 6
    // bytes but 2 units, so refused; one four-byte sequence is a surrogate pair, and with "a"
    // makes 3 units, so accepted. Spaces count too: " a " has 3. The literal before "a" is split
    // because the hex escape would otherwise swallow that letter.
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {{"Al", false},
                 {"\xE6\x97\xA5\xE6\x9C\xAC", false},
                 {"Bob", true},
                 {"\xF0\x9F\x98\x80"
                  "a",
                  true},
                 {" a ", true}};
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // Both the file and the value in memory have to go, or a name accepted in the previous
        // case would turn this one into a rename.
        quorvel::engine::DataFolder::Delete("prefs.dat");
        prefs().DeleteKey("NickName");
        IDSelectionCamera* screen = openNickname();
        // The field opens with the current nickname, which would otherwise mix with the typed one.
        screen->nickInputField->text.clear();
        type(c.name);
        press("OKButton");
        EXPECT_EQ(quorvel::engine::SceneManager::ActiveSceneName(),
                  c.accepted ? SCENE_GAME : SCENE_NICKNAME);
        EXPECT_EQ(storedNick(), c.accepted ? std::string(c.name) : std::string("<none>"));
    }
    EXPECT_EQ(*calls, Calls{}) << "a first nickname is not sent as a rename";
}

TEST_F(NicknameTest, ARenameIsSentEvenToTheSameNameAndCancelKeepsTheOldName) {
    storeProfile("Ann");
    IDSelectionCamera* screen = openNickname();
    screen->nickInputField->text = "Ann";
    press("OKButton");
    EXPECT_EQ(*calls, (Calls{"rename Ann"}));
    EXPECT_EQ(storedNick(), "Ann");

    screen = openNickname();
    screen->nickInputField->text = "Bo";
    press("OKButton");  // refused
    // The refusal left the scene open, so screen is still valid here.
    screen->nickInputField->text = "Zed";
    press("CancelButton");
    RunFrames(1);
    EXPECT_EQ(quorvel::engine::SceneManager::ActiveSceneName(), SCENE_GAME);
    EXPECT_EQ(storedNick(), "Ann");
    EXPECT_EQ(MainCameraController::nickName, "Ann");
}

TEST_F(NicknameTest, AFirstLaunchPlaysOnlyOnceANicknameIsSaved) {
    openGame();
    ASSERT_EQ(quorvel::engine::SceneManager::ActiveSceneName(), SCENE_NICKNAME);
    RunFrames(1);
    // Cancelling with no stored name ends up on the nickname scene again, so the typing below goes
    // to a newly opened field.
    press("CancelButton");
    RunFrames(1);
    EXPECT_EQ(quorvel::engine::SceneManager::ActiveSceneName(), SCENE_NICKNAME) << "still no nickname";
    RunFrames(1);
    type("Cleo");
    press("OKButton");
    RunFrames(1);
    EXPECT_EQ(quorvel::engine::SceneManager::ActiveSceneName(), SCENE_GAME);
    EXPECT_EQ(MainCameraController::nickName, "Cleo");
    // The first name arrives as a login, with no rename before it.
    EXPECT_EQ(*calls, (Calls{"start", "login Cleo"}));
}

TEST_F(GameTest, TheBombExplodesOnTheFrameAfterExactlyZero) {
    storeProfile("Ann");
    openGame(0.25f);
    tapFrame(0.25f);
    DynamiteController* b = bomb();
    b->setTimer(1);
    b->startTimer();
    // 0.25 is exact in binary, so the timer runs 1, 0.75, 0.5, 0.25, 0 with no rounding and can be
    // compared with 0 exactly. The fifth frame finds it at zero and explodes.
    RunFrames(4, 0.25f);
    EXPECT_EQ(b->timerTime, 0.0f);
    EXPECT_EQ(game()->state, 1) << "exactly 0 left does not explode yet";
    RunFrames(1, 0.25f);
    EXPECT_EQ(game()->state, 2);
    EXPECT_EQ(b->timerText->text, "00:00");
}

TEST_F(GameTest, TheBombGlidesOutAndInHalvingItsDistanceEachStep) {
    storeProfile("Ann");
    openGame();
    tapFrame();
    DynamiteController* b = bomb();
    ASSERT_FLOAT_EQ((b->outPosition - b->inPosition).Length(), 140);
    b->moveOut();
    RunSteps(10);  // 140 / 2^10 is still above 0.1
    EXPECT_EQ(b->glideState(), 1);
    // 140 / 2^11 is about 0.068, below 0.1, so this step ends the glide: state 1 becomes 2. The
    // way back takes the same 11 steps and ends in state 0.
    RunSteps(1);
    EXPECT_EQ(b->glideState(), 2);
    b->moveIn();
    RunSteps(11);
    EXPECT_EQ(b->glideState(), 0);
    EXPECT_NEAR((b->transform().position() - b->inPosition).Length(), 0, 0.1);
}

TEST_F(GameTest, ZoomTextPulsesOverSixtyThreeSteps) {
    storeProfile("Ann");
    openGame();
    auto* zoom = game()->tapToPlay->gameObject().GetComponent<ZoomText>();
    ASSERT_NE(zoom, nullptr);
    // A reference, so the checks below see the scale as it is after each run of steps.
    quorvel::engine::Vector3& scale = zoom->transform().localScale;
    RunSteps(62);  // 63 steps in all with the opening frame
    EXPECT_NEAR(scale.x, 1 + 0.25f * std::sin(6.2f), 1e-5);
    // The next phase, 6.3, is past a full turn of about 6.283, so the pulse restarts at exactly 1
    // instead of going on to 1 + 0.25 * sin(6.3), about 1.004.
    RunSteps(1);
    EXPECT_FLOAT_EQ(scale.x, 1);
    EXPECT_EQ(scale.z, 1);
}

namespace {
// Stands in for the advert component through its base type, counting requests instead of showing
// anything.
struct CountingAds : AdvertShowing {
    int shown = 0;
    void showAdvertisment() override { ++shown; }
};
}  // namespace

class AdvertTest : public GameTest {
protected:
    // Plays games that miss at once, taps back to the title after each and
    // returns how many adverts the flow asked for.
    int advertsOver(int games) {
        storeProfile("Ann");
        openGame();
        // Only this counter answers the flow's request for an advert.
        quorvel::engine::GameObject& host = game()->gameObject();
        if (auto* other = host.GetComponent<AdvertShowing>())
            quorvel::engine::GameObject::Destroy(other);
        // Lets the removal take effect before the counter is added, so that a lookup of
        // AdvertShowing finds the counter.
        RunSteps(1);
        auto* ads = host.AddComponent<CountingAds>();
        for (int i = 0; i < games; ++i) {
            tapFrame();
            // Pliers and cut position are set by hand so that the next tap misses, whatever board
            // was dealt.
            pliers()->pliersTStep = 0;
            game()->cutPosition = 15;
            tapFrame();
            RunSteps(30);
            // Steps until state 2 is over instead of assuming how long it lasts; the tap after it
            // leads back to state 0, where the next round starts.
            while (game()->state == 2)
                RunSteps(1);
            tapFrame();
            EXPECT_EQ(game()->state, 0);
        }
        return ads->shown;
    }
};

TEST_F(AdvertTest, TheDesktopNeverAsksForAnAdvert) {
    EXPECT_EQ(advertsOver(12), 0);
}

TEST_F(AdvertTest, APhoneAsksAfterAboutHalfOfTheBoards) {
    quorvel::engine::Settings::Set("pose_platform", "android");
    int shown = advertsOver(24);
    // The choice is random, so the bounds are wide: 4 to 20 of 24. With an even, independent
    // chance per board, about one run in 3,600 would fall outside.
    EXPECT_GT(shown, 3);
    EXPECT_LT(shown, 21);
}
