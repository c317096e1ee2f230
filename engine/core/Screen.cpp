// Screen size and canvas scaling.
#include "quorvel/engine/core/Screen.h"

#include <algorithm>

namespace quorvel::engine {

namespace {
int g_Width = 1280;
int g_Height = 720;
}  // namespace

int Screen::width() { return g_Width; }
int Screen::height() { return g_Height; }
void Screen::SetSize(int width, int height) {
    g_Width = width;
    g_Height = height;
}

float Screen::uiScale() {
    return std::min(static_cast<float>(g_Width) / referenceWidth,
                    static_cast<float>(g_Height) / referenceHeight);
}

Rect UiLayout::ScreenRect() const {
    float s = Screen::uiScale();
    float cx = anchor.x * static_cast<float>(Screen::width()) + offset.x * s;
    float cy = anchor.y * static_cast<float>(Screen::height()) + offset.y * s;
    return {cx - size.x * s / 2, cy - size.y * s / 2, size.x * s, size.y * s};
}

UiLayout UiLayout::FullScreen() {
    // Large enough to cover any aspect ratio once scaled.
    return {{0.5f, 0.5f}, {0, 0}, {100000, 100000}};
}

}  // namespace quorvel::engine
