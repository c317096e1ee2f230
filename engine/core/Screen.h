// The screen (or window) size in pixels, and the reference canvas that UI
// layouts are given in.
#pragma once

#include "quorvel/engine/core/Math.h"

namespace quorvel::engine {

class Screen {
public:
    static int width();
    static int height();
    /// Set by the platform when the window is created or resized (1280x720 headless).
    static void SetSize(int width, int height);

    /// The UI canvas that layouts are authored for; it scales to fit the screen.
    static constexpr float referenceWidth = 1280;
    static constexpr float referenceHeight = 720;
    /// Pixels per canvas unit on the current screen (its safe area); on an
    /// upright screen the canvas is turned (720 across, 1280 down).
    static float uiScale();
    /// Insets in pixels that notches, rounded corners and system bars take
    /// from the screen (none on the desktop). UI layouts stay inside the rest.
    static void SetSafeInsets(float top, float right, float bottom, float left);
    /// The part of the screen that UI may use, in pixels.
    static Rect SafeRect();
};

/// Where a UI element sits: an anchor on the screen (0..1, origin top-left),
/// an offset from it and a size, both in canvas units.
struct UiLayout {
    Vector2 anchor{0.5f, 0.5f};
    Vector2 offset;
    Vector2 size{100, 40};

    /// The element's rectangle in screen pixels, centred on anchor + offset.
    Rect ScreenRect() const;
    /// A layout that covers the whole screen.
    static UiLayout FullScreen();
};

}  // namespace quorvel::engine
