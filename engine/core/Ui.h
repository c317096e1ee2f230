// Routes pointer, key and text events to the UI controls: the topmost
// interactable control under a press gets the click when the pointer is
// released over it; a text field takes the focus on a click and receives
// typing while focused.
#pragma once

#include <string>

#include "quorvel/engine/core/Input.h"

namespace quorvel::engine {

class Ui {
public:
    static void PointerDown(float x, float y);
    static void PointerUp(float x, float y);
    static void Key(engine::Key key);
    static void Text(const std::string& utf8);
};

}  // namespace quorvel::engine
