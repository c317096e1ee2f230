// The house advert: ready when its card loads, skip after two seconds,
// finished after five, failed without its card.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Input.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/device/HouseAdvertClient.h"
#include "quorvel/engine/store/DataFolder.h"
#include "tests/support/EngineTest.h"

using namespace quorvel::engine;

namespace {

// Plays the house advert from Initialize to its end on the fixture's clock and compares the
// listener's calls as strings, which checks their order and the result code at once. The tests
// point QUORVEL_RESOURCES at a folder with or without the card, add the recorder, and then call
// Initialize and Show. The recorder has to be added first, or it could miss the ready or error
// call.
struct AdvertRecorder : AdvertListener {
    std::vector<std::string> calls;
    void OnAdvertReady(const std::string& p) override { calls.push_back("ready " + p); }
    void OnAdvertError(const std::string&) override { calls.push_back("error"); }
    void OnAdvertStarted(const std::string& p) override { calls.push_back("started " + p); }
    void OnAdvertFinished(const std::string&, ShowResult r) override {
        // The result is kept as its number: the tests expect 0 without the card, 1 after a skip
        // and 2 after a full showing, so renumbering ShowResult breaks them.
        calls.push_back("finished " + std::to_string(static_cast<int>(r)));
    }
};

class HouseAdvertTest : public testsupport::EngineTest {
protected:
    void WithCard() {
        ::setenv("QUORVEL_RESOURCES", (dataDir + "/res").c_str(), 1);
        // The content is three letters and no real picture, so the advert becomes ready without
        // the image being decoded.
        DataFolder::WriteFileAtomic(dataDir + "/res/game/advert_card.png", "png");
    }
    // Looks only at components on the card object itself and gives null when none is labelled
    // "Skip".
    Button* SkipButton(GameObject* card) {
        for (auto& c : card->components())
            if (auto* b = dynamic_cast<Button*>(c.get()); b && b->label == "Skip") return b;
        return nullptr;
    }
};

TEST_F(HouseAdvertTest, TheSkipControlAppearsAfterTwoSecondsAndSkips) {
    WithCard();
    HouseAdvertClient ads;
    AdvertRecorder rec;
    ads.AddListener(&rec);
    ads.Initialize("1234567", true);
    ads.Show();
    ASSERT_NE(ads.card(), nullptr);
    Button* skip = SkipButton(ads.card());
    ASSERT_NE(skip, nullptr);
    // The clock stops at 1.9 seconds, just short of the two, and the next run takes it to 2.1.
    // Until then a click on the hidden button must be refused too.
    RunFor(1.9, 0.1f);
    EXPECT_FALSE(skip->visible);
    EXPECT_FALSE(skip->Click());
    RunFor(0.2, 0.1f);
    EXPECT_TRUE(skip->visible);
    // A tap on the skip control, through the UI as a player would.
    Rect r = skip->layout.ScreenRect();
    Input::PointerDown(r.x + 5, r.y + 5);
    Input::PointerUp(r.x + 5, r.y + 5);
    // The frames take up the tap and remove the card, so skip must not be used after this.
    RunFrames(2);
    EXPECT_EQ(ads.card(), nullptr);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"ready video", "started video", "finished 1"}));
}

TEST_F(HouseAdvertTest, AnAdvertWatchedToTheEndFinishesAndTapsBehindItAreTaken) {
    WithCard();
    HouseAdvertClient ads;
    AdvertRecorder rec;
    ads.AddListener(&rec);
    ads.Initialize("1234567", false);
    int behind = 0;
    // This button covers the whole screen and would count the tap if the card let it through.
    auto* tap = GameObject::Create("tap")->AddComponent<Button>();
    tap->layout = UiLayout::FullScreen();
    tap->onClick = [&] { ++behind; };
    ads.Show();
    // The tap comes before the first frame of the advert, when the skip control is still hidden,
    // so it must be swallowed without ending the showing.
    Input::PointerDown(640, 600);
    Input::PointerUp(640, 600);
    RunFor(5.1, 0.1f);
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(ads.card(), nullptr);
    EXPECT_EQ(rec.calls.back(), "finished 2");
}

TEST_F(HouseAdvertTest, WithoutItsCardTheAdvertFails) {
    ::setenv("QUORVEL_RESOURCES", (dataDir + "/empty").c_str(), 1);
    HouseAdvertClient ads;
    AdvertRecorder rec;
    ads.AddListener(&rec);
    ads.Initialize("1234567", false);
    ads.Show();
    EXPECT_EQ(ads.card(), nullptr);
    // A failed advert reports no start but still reports a finish, so a game that waits for the
    // finish is not left hanging.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"error", "finished 0"}));
}

}  // namespace
