// Input reaching the UI: clicks on the topmost control, control groups,
// text fields with focus, typing and backspace.
#include <gtest/gtest.h>

#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/ControlGroup.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Input.h"
#include "quorvel/engine/core/InputField.h"
#include "tests/support/EngineTest.h"

using namespace quorvel::engine;

namespace {

class UiTest : public testsupport::EngineTest {
protected:
    // Press and release are both sent before the single frame, so the effects of a tap can be
    // checked as soon as this returns.
    void Tap(float x, float y) {
        Input::PointerDown(x, y);
        Input::PointerUp(x, y);
        RunFrames(1);
    }
};

TEST_F(UiTest, ATapClicksTheTopmostInteractableControlOnly) {
    int back = 0, front = 0;
    auto* full = GameObject::Create("tap")->AddComponent<Button>();
    full->layout = UiLayout::FullScreen();
    // The low order puts this full-screen button behind the one in the middle, which keeps the
    // default order.
    full->order = -10;
    full->onClick = [&] { ++back; };
    GameObject* frontObj = GameObject::Create("front");
    auto* b = frontObj->AddComponent<Button>();
    // Centred and 200 by 100 in size, it covers the tap at 640,360 but not the one at 10,10.
    b->layout = {{0.5f, 0.5f}, {0, 0}, {200, 100}};
    b->onClick = [&] { ++front; };

    Tap(640, 360);
    EXPECT_EQ(front, 1);
    EXPECT_EQ(back, 0);
    Tap(10, 10);
    EXPECT_EQ(back, 1);

    b->interactable = false;  // the control behind gets it now
    Tap(640, 360);
    EXPECT_EQ(front, 1);
    EXPECT_EQ(back, 2);
    // Made interactable again, so that only the inactive object can explain why the next tap goes
    // through to the back.
    b->interactable = true;

    frontObj->SetActive(false);
    Tap(640, 360);
    EXPECT_EQ(back, 3);
}

TEST_F(UiTest, AControlGroupSwitchesOffTheControlsBelowIt) {
    int clicks = 0;
    GameObject* group = GameObject::Create("group");
    auto* g = group->AddComponent<ControlGroup>();
    // The button is a child of the group's object, and that is how the group's switch reaches it.
    auto* b = GameObject::Create("b", group)->AddComponent<Button>();
    b->layout = UiLayout::FullScreen();
    b->onClick = [&] { ++clicks; };
    g->interactable = false;
    // A click made from code is refused as well, not just one that arrives through the pointer.
    EXPECT_FALSE(b->Click());
    Tap(5, 5);
    EXPECT_EQ(clicks, 0);
    // The button's own flag was never touched, so switching the group back on is enough to make it
    // work again.
    g->interactable = true;
    Tap(5, 5);
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, AReleaseOutsideThePressedControlIsNoClick) {
    int clicks = 0;
    auto* b = GameObject::Create("b")->AddComponent<Button>();
    b->layout = {{0.5f, 0.5f}, {0, 0}, {100, 100}};
    b->onClick = [&] { ++clicks; };
    Input::PointerDown(640, 360);
    // The press landed on the button, but a click also needs the release to land there.
    Input::PointerUp(10, 10);
    RunFrames(1);
    EXPECT_EQ(clicks, 0);
}

TEST_F(UiTest, AFocusedFieldTakesTypingAndBackspaceByCharacter) {
    auto* f = GameObject::Create("f")->AddComponent<InputField>();
    f->layout = {{0.5f, 0.5f}, {0, 0}, {300, 60}};
    Input::TextInput("ignored");
    RunFrames(1);
    // Text that arrives without focus is dropped, not saved up: it does not appear after the tap
    // below either.
    EXPECT_EQ(f->text, "") << "no focus, no typing";

    Tap(640, 360);
    EXPECT_TRUE(f->focused());
    Input::TextInput("Zoë");
    Input::TextInput("\xE2\x82\xAC");  // an input method's euro sign
    RunFrames(1);
    EXPECT_EQ(f->text, "Zoë€");
    // Four UTF-16 units, one per character, although the UTF-8 text takes 1 + 1 + 2 + 3 = 7 bytes.
    EXPECT_EQ(Utf16Length(f->text), 4);
    // The two presses remove the euro sign (3 bytes) and then the "ë" (2 bytes). Removing single
    // bytes would leave a broken sequence at the end.
    Input::KeyDown(Key::Backspace);
    Input::KeyDown(Key::Backspace);
    RunFrames(1);
    EXPECT_EQ(f->text, "Zo");

    std::string submitted;
    f->onSubmit = [&](const std::string& t) { submitted = t; };
    Input::KeyDown(Key::Return);
    RunFrames(1);
    EXPECT_EQ(submitted, "Zo");

    Tap(5, 5);  // a click elsewhere takes the focus away
    EXPECT_FALSE(f->focused());
}

TEST_F(UiTest, PointerStateIsReadableDuringTheFrame) {
    struct Reader : Component {
        bool down = false;
        Vector2 at;
        void Update() override {
            // The press is visible only while the frame runs, so the component notes it here for
            // the test to read afterwards.
            if (Input::GetMouseButtonDown(0)) {
                down = true;
                at = Input::mousePosition();
            }
        }
    };
    auto* r = GameObject::Create("r")->AddComponent<Reader>();
    Input::PointerDown(100, 200);
    Input::PointerUp(100, 200);
    RunFrames(1);
    EXPECT_TRUE(r->down) << "a tap within one frame still counts as a press";
    EXPECT_EQ(r->at, (Vector2{100, 200}));
    // The held state is separate from the press: the release has already arrived, so the button is
    // no longer down.
    EXPECT_FALSE(Input::GetMouseButton(0));
}

}  // namespace
