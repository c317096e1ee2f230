// Pointer, key and text input. The platform (the media back end, or a test)
// injects events at any time; they take effect at the start of the next
// frame, where the UI controls get their clicks, focus and typing.
#pragma once

#include <string>

#include "quorvel/engine/core/Math.h"

namespace quorvel::engine {

enum class Key { Space, Return, Escape, Backspace, Left, Right, Up, Down, Other };

class Input {
public:
    // Injected by the platform; positions are screen pixels, origin top-left.
    static void PointerDown(float x, float y);
    static void PointerMove(float x, float y);
    static void PointerUp(float x, float y);
    static void KeyDown(Key key);
    /// Text typed (UTF-8), from the keyboard or an input method.
    static void TextInput(const std::string& utf8);

    /// The primary pointer went down during this frame's events.
    static bool GetMouseButtonDown(int button);
    /// The primary pointer is held.
    static bool GetMouseButton(int button);
    /// The primary pointer went up during this frame's events.
    static bool GetMouseButtonUp(int button);
    static Vector2 mousePosition();
    static bool GetKeyDown(Key key);
    /// Text typed during this frame's events.
    static const std::string& inputString();

    /// Called by the loop: applies the queued events.
    static void BeginFrame();
};

}  // namespace quorvel::engine
