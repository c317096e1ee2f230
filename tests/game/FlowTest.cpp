// The game flow through the loop: scene start, the nickname routing and
// the service calls, a game from the title tap to the result board.
#include <gtest/gtest.h>

#include "game/DeviceIdText.h"
#include "game/OfflineServiceHookup.h"
#include "game/TimedNotice.h"
#include "quorvel/engine/core/AudioOutput.h"
#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/device/Device.h"
#include "quorvel/engine/store/DataFolder.h"
#include "tests/game/GameFixture.h"

using namespace defusal;
using gametest::GameTest;

using Calls = std::vector<std::string>;

// storeProfile is left out because it flushes, which would create prefs.dat and defeat the last
// check. Comparing the whole call list also shows that neither a login nor a report was made.
TEST_F(GameTest, WithoutANicknameTheSceneStartsTheClientAndOpensTheNicknameScene) {
    openGame();
    EXPECT_EQ(MainCameraController::nickName, "");
    EXPECT_EQ(*calls, (Calls{"start"}));
    EXPECT_EQ(quorvel::engine::SceneManager::ActiveSceneName(), SCENE_NICKNAME);
    // The defaults went into the store without a flush.
    EXPECT_EQ(prefs().GetInt("HighScore", -1), 0);
    EXPECT_TRUE(prefs().GetBool("AudioOn", false));
    EXPECT_FALSE(quorvel::engine::DataFolder::Exists("prefs.dat"));
}

TEST_F(GameTest, WithANicknameTheSceneLogsInAndReportsOnlyABestScoreOfAtLeastOne) {
    // 0 is stored explicitly, the value just below the smallest score that is reported.
    storeProfile("Ann", 0);
    openGame();
    EXPECT_EQ(*calls, (Calls{"start", "login Ann"}));
    EXPECT_EQ(quorvel::engine::SceneManager::ActiveSceneName(), SCENE_GAME);

    // A second load in the same process logs in and reports again, without a second start.
    storeProfile("Ann", 1200);
    // Dropping the calls of the first load leaves only those of the second, so a repeated "start"
    // would show up in the list.
    calls->clear();
    // openGame uses LoadSceneNow; this load is instead given two steps to take effect before its
    // calls and texts are read.
    quorvel::engine::SceneManager::LoadScene(SCENE_GAME);
    RunSteps(2);
    EXPECT_EQ(*calls, (Calls{"login Ann", "report 1200"}));
    EXPECT_EQ(game()->highScoreText->text, "1200");
    EXPECT_TRUE(quorvel::engine::FilePrefs::Instance().scrambling());
}

TEST_F(GameTest, TheStoreIsWrittenScrambled) {
    storeProfile("Ann");
    openGame();
    game()->toggleAudio();
    auto text = quorvel::engine::DataFolder::Read("prefs.dat");
    ASSERT_TRUE(text);
    // A search with rfind from position 0 can match only at the very start, so a result of 0 means
    // the file begins with this header. The next check makes sure that a key name cannot be read
    // in the body.
    EXPECT_EQ(text->rfind("QVPREFS1 scrambled", 0), 0u);
    EXPECT_EQ(text->find("AudioOn"), std::string::npos);
}

TEST_F(GameTest, TheTitleTapStartsAGameThatTheSameTapDoesNotCut) {
    storeProfile("Ann");
    openGame();
    // The tests here rely on the state numbers: 0 is the title, 1 a game being played, 2 the
    // explosion and 3 the result board.
    EXPECT_EQ(game()->state, 0);
    EXPECT_FALSE(game()->dynamite->activeSelf());
    tapFrame();
    MainCameraController* g = game();
    EXPECT_EQ(g->state, 1);
    EXPECT_EQ(pliers()->state, 0) << "the starting tap must not close the jaws";
    EXPECT_EQ(g->bombInfo->text, "BOMB 1-1");
    EXPECT_TRUE(g->bombInfo->shown);
    EXPECT_FALSE(g->tapToPlay->shown);
    EXPECT_EQ(g->currentScoreText->text, "0");
    EXPECT_FLOAT_EQ(g->theSpaceWithin, 20);
    // The zone's place is checked by range, not by value: it may lie anywhere from -10 to 10 in
    // the first stage.
    EXPECT_GE(g->cutPosition, -10);
    EXPECT_LE(g->cutPosition, 10);
    EXPECT_TRUE(g->cable[0]->activeSelf());
    EXPECT_FALSE(g->cable[1]->activeSelf());
    EXPECT_FALSE(g->toggleAudioButton->activeSelf());
    // The tolerance of 0.05 leaves room for the 0.02 s frame that may already have been taken off
    // the 50 s.
    EXPECT_NEAR(bomb()->timerTime, 50, 0.05);
    EXPECT_FLOAT_EQ(pliers()->pliersTStep, 0.005f);
    EXPECT_TRUE(g->music->isPlaying());
    EXPECT_FALSE(g->titleMusic->isPlaying());
}

TEST_F(GameTest, AnUncutBombExplodesOnItsFirstNegativeFrameAndShowsAnEmptyBoard) {
    storeProfile("Ann", 300);
    openGame();
    tapFrame();
    DynamiteController* b = bomb();
    // Frames of 0.02 s: the timer set at the start frame reads exactly 0 after 2500 frames.
    RunSteps(2499);
    EXPECT_EQ(game()->state, 1);
    EXPECT_TRUE(b->timerRunning);
    // Steps one frame at a time up to the change of state, because a reading of exactly 0 does not
    // explode yet; only the first negative one does.
    while (game()->state == 1)
        RunSteps(1);
    EXPECT_EQ(game()->state, 2);
    EXPECT_FALSE(b->timerRunning);
    EXPECT_EQ(b->timerText->text, "00:00");
    // A tolerance of 0 asks for exactly 0: the negative value that set off the explosion must not
    // stay in the timer.
    EXPECT_NEAR(b->timerTime, 0, 0);
    EXPECT_EQ(game()->scoreLineA->text, "Cables 0 x 1000");
    for (auto* v :
         {game()->scoreValueA, game()->scoreValueB, game()->scoreValueC, game()->scoreValueD}) {
        EXPECT_EQ(v->text, "0");
        EXPECT_TRUE(v->shown);
    }
    EXPECT_FALSE(game()->pinza->activeSelf());
    EXPECT_FALSE(game()->cable[0]->activeSelf());
    EXPECT_TRUE(game()->explosion->isPlaying());
}

TEST_F(GameTest, TapsDuringTheExplosionAreDroppedAndTheFirstTapOnTheBoardReturnsToTheTitle) {
    storeProfile("Ann", 300);
    openGame();
    tapFrame();
    // With the slide stopped the pliers stay at z 0, so moving the zone alone decides whether the
    // cut hits or misses.
    pliers()->pliersTStep = 0;
    game()->cutPosition = 15;  // z 0 is outside the zone: the first cut misses
    tapFrame();
    RunSteps(30);
    ASSERT_EQ(game()->state, 2) << "a miss explodes at once";
    calls->clear();
    // storeProfile has already written this file. Deleting it means that the score read back
    // further down can only come from the flush at the end of this game.
    ASSERT_TRUE(quorvel::engine::DataFolder::Delete("prefs.dat"));
    tapFrame();
    while (game()->state == 2)
        RunSteps(1);
    EXPECT_EQ(game()->state, 3);
    EXPECT_TRUE(game()->tapToContinue->shown);
    RunSteps(5);
    EXPECT_EQ(game()->state, 3) << "the tap made during the explosion was dropped";
    // The best score (unchanged) was stored, flushed and reported.
    EXPECT_EQ(*calls, (Calls{"report 300"}));
    // A separate store object reads the file itself; the shared instance would give the value from
    // memory even without a flush.
    quorvel::engine::FilePrefs fromFile;
    EXPECT_EQ(fromFile.GetInt("HighScore", -1), 300);

    tapFrame();
    EXPECT_EQ(game()->state, 0);
    EXPECT_TRUE(game()->toggleAudioButton->activeSelf());
    EXPECT_FALSE(game()->scoreValueA->shown);
    EXPECT_FALSE(game()->scoreGroup->activeSelf());
    EXPECT_FALSE(game()->tapToContinue->shown);
}

TEST_F(GameTest, ABestScoreOfZeroIsNeverReported) {
    // No score is written here, so the best score is the default 0, and a missed first cut leaves
    // it there. The unchanged call list shows that reaching the board did not report it.
    storeProfile("Ann");
    openGame();
    tapFrame();
    pliers()->pliersTStep = 0;
    game()->cutPosition = 15;
    tapFrame();
    RunSteps(30);
    while (game()->state == 2)
        RunSteps(1);
    EXPECT_EQ(*calls, (Calls{"start", "login Ann"}));
}

TEST_F(GameTest, TitleButtonsToggleSoundOpenTheLeaderboardAndRename) {
    storeProfile("Ann");
    openGame();
    MainCameraController* g = game();
    EXPECT_TRUE(g->audioOn);
    // The texture is named after the opposite of the current state: audio_off while sound is on,
    // audio_on while it is off.
    EXPECT_EQ(g->audioRAWImage->texture, "audio_off");
    EXPECT_TRUE(g->titleMusic->isPlaying());
    EXPECT_TRUE(g->toggleAudioButton->GetComponent<quorvel::engine::Button>()->Click());
    EXPECT_FALSE(g->audioOn);
    EXPECT_EQ(g->audioRAWImage->texture, "audio_on");
    EXPECT_FALSE(g->titleMusic->isPlaying());
    EXPECT_TRUE(quorvel::engine::DataFolder::Exists("prefs.dat")) << "the switch flushes";
    // With sound off a game starts silent.
    tapFrame();
    EXPECT_FALSE(g->music->isPlaying());
    EXPECT_FALSE(g->tickTock->isPlaying());

    // Writes the nickname only, so the AudioOn value stored by the click above survives and is
    // what the next scene start reads.
    storeProfile("Ann");
    quorvel::engine::SceneManager::LoadScene(SCENE_GAME);
    RunSteps(2);
    EXPECT_FALSE(game()->audioOn) << "the stored switch wins at the next start";
    calls->clear();
    game()->scoreBoardButton->GetComponent<quorvel::engine::Button>()->Click();
    EXPECT_EQ(*calls, (Calls{"leaderboards"}));
    game()->changeNickButton->GetComponent<quorvel::engine::Button>()->Click();
    RunSteps(1);
    EXPECT_EQ(quorvel::engine::SceneManager::ActiveSceneName(), SCENE_NICKNAME);
}

TEST_F(GameTest, TheTitleLookHidesTheBoardHeadingAtTheNextPhysicsStep) {
    storeProfile("Ann");
    openGame();
    tapFrame();
    pliers()->pliersTStep = 0;
    game()->cutPosition = 15;
    tapFrame();
    RunSteps(30);
    while (game()->state == 2)
        RunSteps(1);
    tapFrame(0.01f);  // half a step: the frame runs no physics step
    // The state changes in the tap's own frame, but the heading is still shown because hiding it
    // waits for a physics step. The following full frame of 0.02 s supplies one.
    EXPECT_EQ(game()->state, 0);
    EXPECT_TRUE(game()->scoreInfo->shown);
    RunFrames(1, 0.02f);
    EXPECT_FALSE(game()->scoreInfo->shown);
}

TEST_F(GameTest, OfflineTheLeaderboardButtonSaysSoForAFewSeconds) {
    // Replaces the recording hookup before the scene opens, so the button reaches the offline one
    // and calls stays empty.
    defusal::ServiceHookup::install(std::make_unique<defusal::OfflineServiceHookup>());
    storeProfile("Ann");
    openGame();
    TimedNotice* notice = game()->titleNotice;
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->showing());
    EXPECT_TRUE(game()->scoreBoardButton->GetComponent<quorvel::engine::Button>()->Click());
    RunSteps(1);
    ASSERT_TRUE(notice->showing());
    EXPECT_NE(notice->label->text.find("OFFLINE"), std::string::npos) << notice->label->text;
    EXPECT_EQ(game()->state, 0) << "the button is not a tap that starts a game";
    // Brackets the end of the notice with a margin of some steps on either side. With seconds at
    // 4, for example, this runs 200 - 5 = 195 steps, 196 with the one above, and the notice is
    // still up; ten more make 206, past its end.
    RunSteps(static_cast<int>(notice->seconds / 0.02f) - 5);
    EXPECT_TRUE(notice->showing());
    RunSteps(10);
    EXPECT_FALSE(notice->showing());
}

// The counterpart of the offline case: the recording hookup takes the call, and the notice must
// stay hidden.
TEST_F(GameTest, OnlineTheLeaderboardButtonOpensTheBoardAndShowsNoNotice) {
    storeProfile("Ann");
    openGame();
    calls->clear();
    game()->scoreBoardButton->GetComponent<quorvel::engine::Button>()->Click();
    RunSteps(1);
    EXPECT_EQ(*calls, (Calls{"leaderboards"}));
    EXPECT_FALSE(game()->titleNotice->showing());
}

// The cases sit around the limit of eight characters: a longer id is cut and gets an ellipsis, one
// of exactly eight is shown whole without it, a shorter one is not padded, and an empty one leaves
// just the prefix.
TEST(DeviceIdText, AShortFormOfTheIdFitsTheCorner) {
    const std::string whole(64, 'a');
    const struct {
        std::string id;
        std::string shown;
    } cases[] = {
        {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
         "device 01234567\xE2\x80\xA6"},
        {"01234567", "device 01234567"},
        {"abc", "device abc"},
        {"", "device "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deviceIdText(c.id), c.shown) << c.id;
}

TEST_F(GameTest, TheTitleShowsTheShortDeviceIdWhileTheStoredIdStaysWhole) {
    storeProfile("Ann");
    openGame();
    const std::string id = quorvel::engine::Device::UniqueId();
    // Guards the test itself: with an id no longer than the limit nothing would be cut, and the
    // checks below would prove little.
    ASSERT_GT(id.size(), SHOWN_ID_CHARS);
    EXPECT_EQ(game()->deviceIDText->text, deviceIdText(id));
    // size() counts bytes, and the ellipsis takes three in UTF-8. With eight characters shown the
    // limit is 7 + 8 + 3 = 18.
    EXPECT_LE(game()->deviceIDText->text.size(),
              std::string("device ").size() + SHOWN_ID_CHARS + 3);
}

// The bomb on show turns behind the title and goes with it; the board's
// panel is up exactly while the result lines are.
TEST_F(GameTest, TheTitleBombAndTheBoardPanelComeAndGoWithTheirScreens) {
    storeProfile("Ann");
    openGame();
    quorvel::engine::GameObject* shown = quorvel::engine::GameObject::Find("TitleBomb");
    ASSERT_NE(shown, nullptr);
    RunSteps(2);
    EXPECT_TRUE(shown->activeInHierarchy());
    EXPECT_FALSE(game()->dynamite->activeSelf());
    // The angle is kept and compared after 50 steps, one second of turning.
    float yaw0 = shown->transform().localEulerAngles().y;
    RunSteps(50);
    EXPECT_NE(shown->transform().localEulerAngles().y, yaw0) << "it turns";
    EXPECT_FALSE(game()->resultPanel->activeSelf());

    tapFrame();
    EXPECT_FALSE(shown->activeInHierarchy());
    EXPECT_FALSE(game()->resultPanel->activeSelf());
    // Ends the game directly instead of waiting for the timer. The panel must be up at once,
    // during the explosion, and stay through the board.
    game()->doExplode();
    EXPECT_TRUE(game()->resultPanel->activeSelf());
    while (game()->state == 2)
        RunSteps(1);
    EXPECT_TRUE(game()->resultPanel->activeSelf());
    tapFrame();
    // One more step after the tap, since parts of the title look are applied in a physics step.
    RunSteps(1);
    EXPECT_FALSE(game()->resultPanel->activeSelf());
    EXPECT_TRUE(shown->activeInHierarchy());
}

// The note teaches the first cut: it leaves once a stage is done, and a game
// that ends before then leaves no note over the result board either.
TEST_F(GameTest, TheNoteLeavesAfterTheFirstStageAndNeverCoversTheBoard) {
    struct Case {
        const char* name;
        float zone;  // where the zone sits; the pliers held still close at z 0
        int stateAfterCut;
    };
    // The pliers close at z 0 in both cases. A zone at 0 is hit, so the game goes on in state 1; a
    // zone at 15 is missed and leads to state 2.
    for (const Case& c : {Case{"first cut inside the zone", 0, 1}, Case{"first cut missed", 15, 2}}) {
        SCOPED_TRACE(c.name);
        storeProfile("Ann");
        openGame();
        tapFrame();
        ASSERT_EQ(game()->state, 1);
        EXPECT_TRUE(game()->note->activeSelf()) << "the note is up while the first stage is played";
        pliers()->pliersTStep = 0;
        game()->cutPosition = c.zone;
        tapFrame();
        // 60 steps are 1.2 s: long enough for the jaws to close and the stage to be settled, yet
        // short enough that a missed cut is still in its explosion.
        RunSteps(60);
        ASSERT_EQ(game()->state, c.stateAfterCut);
        EXPECT_FALSE(game()->note->activeSelf());
        // The hit leaves a game running, so it is ended by hand; from here both cases take the
        // same way to the board and back to the title.
        if (game()->state == 1)
            game()->doExplode();
        while (game()->state == 2)
            RunSteps(1);
        ASSERT_EQ(game()->state, 3);
        EXPECT_FALSE(game()->note->activeSelf()) << "the note would cover the board's corner";
        tapFrame();
        ASSERT_EQ(game()->state, 0);
    }
}

// A machine with nothing to play sound on: the button shows sound off and
// says why when the title opens and when it is pressed; the stored switch
// is left as it was, for a machine that has a device.
TEST_F(GameTest, WithoutASoundDeviceTheButtonShowsOffAndSaysWhy) {
    // Set before the scene opens, because the title already looks for a sound device when it
    // starts.
    quorvel::engine::AudioOutput::SetAvailable(false, "no sound device was found");
    storeProfile("Ann");
    openGame();
    MainCameraController* g = game();
    EXPECT_FALSE(g->audioOn);
    EXPECT_EQ(g->audioRAWImage->texture, "audio_on") << "the icon of sound switched off";
    EXPECT_FALSE(g->titleMusic->isPlaying());
    ASSERT_TRUE(g->titleNotice->showing());
    EXPECT_EQ(g->titleNotice->label->text, MainCameraController::NO_SOUND_NOTICE);
    // Waits until the opening notice has run out. Otherwise the notice checked after the click
    // could be the old one and not the answer to the press.
    RunSteps(static_cast<int>(g->titleNotice->seconds / 0.02f) + 5);
    ASSERT_FALSE(g->titleNotice->showing());

    EXPECT_TRUE(g->toggleAudioButton->GetComponent<quorvel::engine::Button>()->Click());
    EXPECT_FALSE(g->audioOn);
    EXPECT_FALSE(g->titleMusic->isPlaying());
    EXPECT_TRUE(g->titleNotice->showing());
    // audioOn is false while the stored value stays true: the missing device overrides the switch
    // for this run without saving that.
    EXPECT_TRUE(prefs().GetBool("AudioOn", false)) << "the stored switch is not changed";
    tapFrame();
    EXPECT_FALSE(g->music->isPlaying());
    EXPECT_FALSE(g->tickTock->isPlaying());
}
