// A clickable UI control with a label or an icon. The media back end draws
// it; Ui routes clicks to it.
#pragma once

#include <functional>
#include <string>

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/Screen.h"

namespace quorvel::engine {

class Button : public Component {
public:
    std::function<void()> onClick;
    /// Clicks are ignored while false (and while a ControlGroup above says so).
    bool interactable = true;
    UiLayout layout;
    std::string label;
    /// Name of the icon texture drawn on the button ("" for none).
    std::string icon;
    /// Draw and hit order: higher is on top.
    int order = 0;
    /// Whether the button is drawn at all (a screen-wide tap control is not).
    bool visible = true;

    /// Whether a click would reach onClick now.
    bool Interactable() const;
    /// Clicks the button as a player would; returns whether it reacted.
    bool Click();
};

}  // namespace quorvel::engine
