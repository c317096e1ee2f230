// Hit testing and routing of input to the UI controls.
#include "quorvel/engine/core/Ui.h"

#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/ControlGroup.h"
#include "quorvel/engine/core/InputField.h"
#include "quorvel/engine/core/World.h"

namespace quorvel::engine {

namespace {

// Finds the topmost control under a pointer and sends input to it. PointerDown remembers the
// pressed control and moves the focus; PointerUp uses up that memory and clicks a button only if
// it is hit again. Key and Text look up the focused field afresh at each event.
struct Hit {
    Component* control = nullptr;
    // The floor for the >= comparisons below: a control with a lower order is never hit.
    int order = -1000000;
};

// The topmost control under the point; later objects win among equals.
Hit TopControlAt(float x, float y) {
    Hit best;
    for (auto& o : World::Get().Objects()) {
        if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
        for (auto& c : o->components()) {
            if (auto* b = dynamic_cast<Button*>(c.get())) {
                // With orders 0, 5 and 5 under the point, the third control wins.
                if (b->Interactable() && b->layout.ScreenRect().Contains(x, y) && b->order >= best.order)
                    best = {b, b->order};
            } else if (auto* f = dynamic_cast<InputField*>(c.get())) {
                if (f->enabled && f->interactable && ControlGroup::AllowsInteraction(*o) &&
                    f->layout.ScreenRect().Contains(x, y) && f->order >= best.order)
                    best = {f, f->order};
            }
        }
    }
    return best;
}

// The token tells PointerUp whether the raw pointer beside it may still be used, as the control
// can be destroyed between press and release.
std::weak_ptr<void> g_Pressed;
Component* g_PressedControl = nullptr;

// A focused field on an inactive or destroyed object is passed over, so it gets no keys or text.
InputField* FocusedField() {
    for (auto& o : World::Get().Objects()) {
        if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
        for (auto& c : o->components()) {
            if (auto* f = dynamic_cast<InputField*>(c.get()); f && f->focused()) return f;
        }
    }
    return nullptr;
}

}  // namespace

void Ui::PointerDown(float x, float y) {
    Hit hit = TopControlAt(x, y);
    g_PressedControl = hit.control;
    g_Pressed = hit.control ? hit.control->LifeToken() : std::weak_ptr<void>();
    if (auto* f = dynamic_cast<InputField*>(hit.control)) {
        f->ActivateInputField();
    } else if (auto* focused = FocusedField()) {
        // A press on a button or on empty space takes the focus away.
        focused->DeactivateInputField();
    }
}

void Ui::PointerUp(float x, float y) {
    Component* pressed = g_Pressed.expired() ? nullptr : g_PressedControl;
    // Cleared before Click runs, so that its handler finds no press pending.
    g_PressedControl = nullptr;
    g_Pressed.reset();
    if (!pressed) return;
    // Sliding off, or another control now lying on top, cancels the click.
    if (TopControlAt(x, y).control != pressed) return;
    if (auto* b = dynamic_cast<Button*>(pressed)) b->Click();
}

void Ui::Key(engine::Key key) {
    InputField* f = FocusedField();
    if (!f) return;
    if (key == Key::Backspace) f->Backspace();
    if (key == Key::Return && f->onSubmit) f->onSubmit(f->text);
}

void Ui::Text(const std::string& utf8) {
    if (InputField* f = FocusedField()) f->Type(utf8);
}

}  // namespace quorvel::engine
