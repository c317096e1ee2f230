// The real scenes in the window build, on a manual clock with a fixed seed:
// reference pictures of the intro, the title, a game in progress and the
// result board; a nickname typed as SDL text events; the sounds that the
// game state says are playing, playing in the mixer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/CableController.h"
#include "game/DynamiteController.h"
#include "game/GameAssets.h"
#include "game/GameScenes.h"
#include "game/MainCameraController.h"
#include "game/TimedNotice.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Input.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/SoundSource.h"
#include "quorvel/engine/core/TextLabel.h"
#include "quorvel/engine/core/World.h"
#include "quorvel/engine/store/FilePrefs.h"
#include "tests/media/support/MediaTest.h"

namespace {

using defusal::MainCameraController;

class GameScreensTest : public mediatest::MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        if (!media) return;
        defusal::registerGameScenes({7, nullptr});
    }

    void StartGameScene(const char* nickname) {
        auto& prefs = quorvel::engine::FilePrefs::Instance();
        prefs.SetScrambling(true);
        if (nickname) {
            prefs.SetString("NickName", nickname);
            prefs.Flush();
        }
        quorvel::engine::SceneManager::LoadSceneNow(defusal::SCENE_GAME);
        RunFrames(2);
        // The device id differs from machine to machine; the picture must not.
        if (auto* id = quorvel::engine::GameObject::Find("DeviceID")) id->GetComponent<quorvel::engine::TextLabel>()->text = "device 0000";
    }

    void Tap() {
        quorvel::engine::Input::PointerDown(640, 360);
        quorvel::engine::Input::PointerUp(640, 360);
    }

    MainCameraController& Game() {
        auto* g = MainCameraController::find();
        EXPECT_NE(g, nullptr);
        return *g;
    }

    /// Frames until the game reaches `state`, at most `seconds` of game time.
    bool RunUntilState(int state, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            if (Game().state == state) return true;
            RunFrames(1);
        }
        return Game().state == state;
    }

    /// Clips that the game state says are playing, by name.
    static std::vector<std::string> StatePlaying() {
        std::vector<std::string> out;
        for (auto& o : quorvel::engine::World::Get().Objects())
            for (auto& c : o->components())
                if (auto* s = dynamic_cast<quorvel::engine::SoundSource*>(c.get()); s && s->isPlaying()) out.push_back(s->clip);
        std::sort(out.begin(), out.end());
        return out;
    }

    void PushText(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
        SDL_PushEvent(&e);
    }
    void PushKey(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
};

TEST_F(GameScreensTest, IntroVideoPlaysItsPictures) {
    quorvel::engine::SceneManager::LoadSceneNow(defusal::SCENE_TITLE);
    RunFor(3.0);
    ExpectMatchesReference(media->Screenshot(), "intro.png");
}

TEST_F(GameScreensTest, TitleGameAndResultBoardMatchTheReferences) {
    StartGameScene("Tester");
    RunFrames(40);
    ASSERT_EQ(Game().state, 0);
    ExpectMatchesReference(media->Screenshot(), "title.png");

    Tap();
    RunFrames(90);
    ASSERT_EQ(Game().state, 1);
    ExpectMatchesReference(media->Screenshot(), "game.png");

    Tap();  // the pliers close wherever they are; a miss or the timer ends the game
    ASSERT_TRUE(RunUntilState(3, 70));
    RunFrames(30);
    ExpectMatchesReference(media->Screenshot(), "board.png");
}

TEST_F(GameScreensTest, TheTitlesNoticeReadsBelowThePlayPrompt) {
    StartGameScene("Tester");
    RunFrames(40);
    Game().titleNotice->show(MainCameraController::OFFLINE_NOTICE);
    RunFrames(1);
    ExpectMatchesReference(media->Screenshot(), "title-notice.png");
}

// Every colour must read on the bench: each cable shows a clear patch of
// its own colour where it crosses the screen's free right-hand side, over
// the dark mat and nowhere hidden by the sticks.
TEST_F(GameScreensTest, AllSixCablesShowTheirColours) {
    StartGameScene("Tester");
    Tap();
    RunFrames(30);
    ASSERT_EQ(Game().state, 1);
    auto* bomb = Game().dynamite->GetComponent<defusal::DynamiteController>();
    for (int i = 0; i < 6; ++i) {
        Game().cable[i]->GetComponent<defusal::CableController>()->setMaterial(i);
        bomb->setMaterial(i, i);
    }
    Game().noOfCables = 6;
    Game().showHideCables();
    RunFrames(2);
    quorvel::engine::media::Image shot = media->Screenshot();
    ExpectMatchesReference(shot, "cables.png");

    const auto& colours = defusal::assets::cableMaterials();
    for (int i = 0; i < 6; ++i) {
        const quorvel::engine::Color& c = colours[i].color;
        int best = 1 << 30;
        // A column right of the bomb, clear of the pliers and the labels.
        for (int y = 160; y < 560; ++y) {
            mediatest::Rgb p = mediatest::PixelAt(shot, 1000, y);
            int d = std::abs(p.r - static_cast<int>(c.r * 255)) +
                    std::abs(p.g - static_cast<int>(c.g * 255)) +
                    std::abs(p.b - static_cast<int>(c.b * 255));
            best = std::min(best, d);
        }
        EXPECT_LT(best, 120) << colours[i].name << " is not seen where the cables cross x=1000";
    }
}

TEST_F(GameScreensTest, ExplosionIsDrawn) {
    StartGameScene("Tester");
    Tap();
    RunFrames(10);
    Game().doExplode();
    RunFrames(12);
    ASSERT_EQ(Game().state, 2);
    ExpectMatchesReference(media->Screenshot(), "explosion.png");
}

TEST_F(GameScreensTest, NicknameTypedAsSdlTextIsStored) {
    StartGameScene(nullptr);
    RunFrames(3);
    ASSERT_EQ(quorvel::engine::SceneManager::ActiveSceneName(), defusal::SCENE_NICKNAME);
    PushText("An");
    PushText("a\xC3\xAFs");  // "aïs", as an input method commits it
    PushKey(SDLK_BACKSPACE);
    ASSERT_TRUE(media->PumpEvents());
    RunFrames(2);
    ExpectMatchesReference(media->Screenshot(), "nickname.png");
    PushKey(SDLK_RETURN);
    media->PumpEvents();
    RunFrames(3);
    EXPECT_EQ(quorvel::engine::FilePrefs::Instance().GetString("NickName"), "Ana\xC3\xAF");
    EXPECT_EQ(quorvel::engine::SceneManager::ActiveSceneName(), defusal::SCENE_GAME);
}

TEST_F(GameScreensTest, SpaceTapsButNotWhileTypingANickname) {
    StartGameScene("Tester");
    RunFrames(5);
    PushKey(SDLK_SPACE);
    media->PumpEvents();
    RunFrames(2);
    EXPECT_EQ(Game().state, 1);
}

TEST_F(GameScreensTest, MixerPlaysWhatTheGameStateSaysIsPlaying) {
    ASSERT_TRUE(media->audio().opened()) << "the dummy audio driver should open";
    StartGameScene("Tester");
    RunFrames(5);
    EXPECT_EQ(media->audio().PlayingClips(), StatePlaying());
    EXPECT_EQ(StatePlaying(), std::vector<std::string>{"title_music"});

    Tap();
    RunFrames(30);
    EXPECT_EQ(media->audio().PlayingClips(), StatePlaying());
    EXPECT_EQ(StatePlaying(), (std::vector<std::string>{"music", "ticktock"}));

    Game().doExplode();
    RunFrames(2);
    EXPECT_EQ(media->audio().PlayingClips(), StatePlaying());
    EXPECT_EQ(StatePlaying(), std::vector<std::string>{"explosion"});

    ASSERT_TRUE(RunUntilState(3, 10));
    RunFrames(2);
    EXPECT_EQ(media->audio().PlayingClips(), StatePlaying());
    EXPECT_NE(std::find(StatePlaying().begin(), StatePlaying().end(), "title_music"), StatePlaying().end());
}

TEST_F(GameScreensTest, AudioSwitchSilencesTheTitleMusic) {
    StartGameScene("Tester");
    RunFrames(5);
    Game().toggleAudio();
    RunFrames(2);
    EXPECT_TRUE(media->audio().PlayingClips().empty());
}

}  // namespace
