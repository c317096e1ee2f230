// Screen size and canvas scaling.
#include "quorvel/engine/core/Screen.h"

#include <algorithm>

namespace quorvel::engine {

namespace {
int g_Width = 1280;
int g_Height = 720;
float g_Top = 0, g_Right = 0, g_Bottom = 0, g_Left = 0;
}  // namespace

int Screen::width() { return g_Width; }
int Screen::height() { return g_Height; }
void Screen::SetSize(int width, int height) {
    g_Width = width;
    g_Height = height;
}

void Screen::SetSafeInsets(float top, float right, float bottom, float left) {
    g_Top = std::max(0.0f, top);
    g_Right = std::max(0.0f, right);
    g_Bottom = std::max(0.0f, bottom);
    g_Left = std::max(0.0f, left);
}

Rect Screen::SafeRect() {
    float w = std::max(1.0f, static_cast<float>(g_Width) - g_Left - g_Right);
    float h = std::max(1.0f, static_cast<float>(g_Height) - g_Top - g_Bottom);
    return {g_Left, g_Top, w, h};
}

float Screen::uiScale() {
    Rect safe = SafeRect();
    // A phone held upright turns the canvas with it: 720 units across and
    // 1280 down, so that text and buttons keep a thumb's size.
    if (safe.height > safe.width) return std::min(safe.width / referenceHeight, safe.height / referenceWidth);
    return std::min(safe.width / referenceWidth, safe.height / referenceHeight);
}

Rect UiLayout::ScreenRect() const {
    float s = Screen::uiScale();
    Rect safe = Screen::SafeRect();
    float cx = safe.x + anchor.x * safe.width + offset.x * s;
    float cy = safe.y + anchor.y * safe.height + offset.y * s;
    return {cx - size.x * s / 2, cy - size.y * s / 2, size.x * s, size.y * s};
}

UiLayout UiLayout::FullScreen() {
    // Large enough to cover any aspect ratio once scaled.
    return {{0.5f, 0.5f}, {0, 0}, {100000, 100000}};
}

}  // namespace quorvel::engine
