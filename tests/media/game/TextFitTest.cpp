// Every text the game shows fits its place: each screen label's drawn text,
// measured with the real font, lies inside the label's box and on the
// screen, at a desktop's, a small window's and a phone's screen size, for
// each screen of the game and the longest texts they show. The title's
// notice also keeps clear of the title artwork and the buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/GameScenes.h"
#include "game/MainCameraController.h"
#include "game/TimedNotice.h"
#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/RawImage.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/Screen.h"
#include "quorvel/engine/core/TextLabel.h"
#include "quorvel/engine/core/World.h"
#include "quorvel/engine/store/FilePrefs.h"
#include "tests/media/support/MediaTest.h"

namespace {

using defusal::MainCameraController;
using quorvel::engine::Rect;

// The window size in pixels that one run of the test gets as its parameter; the list at the end of
// the file supplies the values.
struct ScreenSize {
    int width, height;
};

// Each edge may stick out by slack pixels: with the default, an inner x of 9 passes against an
// outer x of 10, and 8.5 does not.
bool Inside(const Rect& inner, const Rect& outer, float slack = 1) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
           inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}

// Rectangles that only touch do not overlap: one that ends at x = 10 and one that starts there
// give false.
bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Fractions are cut off, so a rectangle reported as outside can look up to a pixel better in the
// message than it is.
std::string Describe(const Rect& r) {
    return "(" + std::to_string(static_cast<int>(r.x)) + ", " + std::to_string(static_cast<int>(r.y)) + ") " +
           std::to_string(static_cast<int>(r.width)) + "x" + std::to_string(static_cast<int>(r.height));
}

// Measures labels in a window of the parameter's size. The base fixture opens its own window
// first, which SetUp replaces before any scene is loaded, so that the layout is computed for the
// size under test.
class TextFitTest : public mediatest::MediaTest, public ::testing::WithParamInterface<ScreenSize> {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        if (!media) return;
        // Reopened at the size under test: the screen size follows the window.
        quorvel::engine::media::MediaBackend::Close();
        quorvel::engine::media::MediaOptions o;
        o.hidden = true;
        o.vsync = false;
        o.width = GetParam().width;
        o.height = GetParam().height;
        // The base's pointer belongs to the closed backend, so it must be replaced before anything
        // measures or draws.
        media = quorvel::engine::media::MediaBackend::Open(o);
        ASSERT_NE(media, nullptr);
        // If the window came out at another size, the boxes would be those of a different layout
        // and the run would prove nothing about this one.
        ASSERT_EQ(quorvel::engine::Screen::width(), GetParam().width);
        ASSERT_EQ(quorvel::engine::Screen::height(), GetParam().height);
        defusal::registerGameScenes({7, nullptr});
    }

    /// Every shown screen label's text inside its box and on the screen.
    void ExpectEveryLabelFits(const std::string& screen) {
        const Rect whole{0, 0, static_cast<float>(quorvel::engine::Screen::width()),
                         static_cast<float>(quorvel::engine::Screen::height())};
        // Counted so that a screen without labels fails instead of passing with nothing checked.
        int measured = 0;
        for (auto& o : quorvel::engine::World::Get().Objects()) {
            if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
            if (auto* l = o->GetComponent<quorvel::engine::TextLabel>()) {
                // World-space labels have no screen box to compare with, and an empty text has no
                // width.
                if (l->worldSpace || !l->shown || l->text.empty()) continue;
                // The scale is not put back, so the object keeps it after the check.
                o->transform().localScale = {1, 1, 1};  // pulsing labels, measured at rest
                Rect text = media->LabelTextRect(*l);
                Rect box = l->layout.ScreenRect();
                // A failure here leaves only this helper: the remaining labels go unmeasured,
                // while the calling test carries on.
                ASSERT_GT(text.width, 0) << "no font to measure " << o->name() << " with";
                ++measured;
                EXPECT_TRUE(Inside(text, box)) << screen << ": \"" << l->text << "\" (" << o->name() << ") is drawn at "
                                               << Describe(text) << ", outside its box " << Describe(box);
                // Checked apart from the box, since the box itself may reach past the screen's
                // edge.
                EXPECT_TRUE(Inside(text, whole)) << screen << ": \"" << l->text << "\" runs off the screen at "
                                                 << Describe(text);
            }
        }
        EXPECT_GT(measured, 0) << screen << " showed no label";
    }

    // Needs a loaded game scene, as the result of find() is dereferenced unchecked; the test
    // asserts it once before the first use.
    MainCameraController& Game() { return *MainCameraController::find(); }

    void StartGameScene() {
        auto& prefs = quorvel::engine::FilePrefs::Instance();
        prefs.SetScrambling(true);
        // Stored before the load, so that the game scene stays and does not give way to the
        // nickname scene.
        prefs.SetString("NickName", "Tester");
        prefs.Flush();
        quorvel::engine::SceneManager::LoadSceneNow(defusal::SCENE_GAME);
        RunFrames(2);
    }
};

TEST_P(TextFitTest, EveryLabelOfEveryScreenFitsItsBox) {
    StartGameScene();
    ASSERT_NE(MainCameraController::find(), nullptr);
    // The widest texts the title shows: a long device id, both notices, large scores.
    Game().deviceIDText->text = "device 0123456789abcdef";
    // Both notices go through the same label in turn, and no frame runs between setting a text and
    // measuring it.
    for (const char* notice : {MainCameraController::OFFLINE_NOTICE, MainCameraController::NO_SOUND_NOTICE}) {
        Game().titleNotice->show(notice);
        ExpectEveryLabelFits(std::string("title with \"") + notice + "\"");

        Rect text = media->LabelTextRect(*Game().titleNotice->label);
        auto* art = Game().title->GetComponent<quorvel::engine::RawImage>();
        ASSERT_NE(art, nullptr);
        EXPECT_FALSE(Overlap(text, art->layout.ScreenRect())) << "the notice lies over the title artwork";
        for (auto* button : {Game().toggleAudioButton, Game().scoreBoardButton, Game().changeNickButton})
            EXPECT_FALSE(Overlap(text, button->GetComponent<quorvel::engine::Button>()->layout.ScreenRect()))
                << "the notice lies over " << button->name();
    }

    // Starts the game without a pointer position, so the step works alike at all three window
    // sizes.
    Game().generateClick();
    RunFrames(3);
    ASSERT_EQ(Game().state, 1);
    // Written after the frames have run, so that these seven digits are what gets measured.
    Game().currentScoreText->text = "1234567";
    Game().highScoreText->text = "1234567";
    ExpectEveryLabelFits("a game in progress");

    // This replaces the game scene, so Game() is not used from here on.
    quorvel::engine::SceneManager::LoadSceneNow(defusal::SCENE_NICKNAME);
    RunFrames(2);
    ExpectEveryLabelFits("the nickname scene");
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextFitTest,
                         ::testing::Values(ScreenSize{1280, 720}, ScreenSize{800, 600}, ScreenSize{390, 844}),
                         [](const auto& info) {
                             // Gives names such as 390x844. GoogleTest accepts only letters,
                             // digits and underscores here, and each name must be unique.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
