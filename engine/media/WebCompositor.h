// Puts the web views' offscreen pictures over the game: each in its frame
// rectangle, faded and slid from its edge while it shows or hides, with its
// own close button (the page's image and colour); and while one is shown,
// hands it the pointer, wheel, keys and text that fall on it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorvel/engine/media/Canvas2D.h"
#include "quorvel/engine/media/TextRenderer.h"
#include "quorvel/engine/media/Texture.h"
#include "quorvel/engine/web/WebView.h"

namespace quorvel::engine::media {

class WebCompositor {
public:
    WebCompositor(Canvas2D& canvas, TextRenderer& text) : m_Canvas(canvas), m_Text(text) {}

    /// Draws the visible web views (on top of everything) at real time `now`.
    void Draw(const std::vector<WebView*>& views, double now);

    /// Where a web view covers the screen now (0 to 1 of its transition
    /// done); the rectangle where it is drawn.
    struct Placement {
        Rect rect;
        float alpha = 0;
        bool visible = false;
    };
    static Placement Place(const WebView& view, double now, float screenW, float screenH);

    // Input, in screen pixels. Each returns true when a web view took the event.
    bool PointerDown(float x, float y, int clicks, int modifiers);
    bool PointerUp(float x, float y, int clicks, int modifiers);
    bool PointerMove(float x, float y, int modifiers);
    bool Wheel(float x, float y, float dx, float dy);
    /// A non-text key (DOM `key` and `code`, Windows key code).
    bool Key(bool down, const std::string& key, const std::string& code, int keyCode, int modifiers);
    bool Text(const std::string& utf8);
    /// Whether some web view is shown now (text input then goes to it).
    bool anyShown() const { return Target() != nullptr; }

    /// The close button's rectangle of a view drawn at `frame`.
    static Rect CloseButtonRect(const Rect& frame);

private:
    struct ViewState {
        std::weak_ptr<void> life;
        bool offscreenOn = false;
        uint64_t serial = 0;
        std::unique_ptr<Texture> picture;
        std::string closeImageSource;
        std::unique_ptr<Texture> closeImage;
    };
    /// The topmost shown web view that is still alive.
    WebView* Target() const;

    Canvas2D& m_Canvas;
    TextRenderer& m_Text;
    std::unordered_map<WebView*, ViewState> m_States;
    std::vector<WebView*> m_Shown;
    std::vector<std::weak_ptr<void>> m_ShownLife;
    bool m_PressInside = false;
    bool m_PressOnClose = false;
};

/// "#RRGGBB" or "#RRGGBBAA" as a colour; `fallback` when unreadable.
Color ParseHexColor(const std::string& hex, const Color& fallback);

}  // namespace quorvel::engine::media
