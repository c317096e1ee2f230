// Web view transitions, picture upload and input hand-over.
#include "quorvel/engine/media/WebCompositor.h"

#include <algorithm>
#include <cmath>

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Screen.h"
#include "quorvel/engine/media/Image.h"
#include "quorvel/engine/web/Base64.h"

namespace quorvel::engine::media {

namespace {
float Smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
}  // namespace

Color ParseHexColor(const std::string& hex, const Color& fallback) {
    std::string h = hex.rfind('#', 0) == 0 ? hex.substr(1) : hex;
    if (h.size() != 6 && h.size() != 8) return fallback;
    // Checked before std::stoi, which would throw on text with no digits and accept signs.
    // "#FF000080" passes and gives red with alpha 128/255, about 0.5.
    if (h.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return fallback;
    auto byte = [&](size_t i) { return static_cast<float>(std::stoi(h.substr(i, 2), nullptr, 16)) / 255.0f; };
    return {byte(0), byte(2), byte(4), h.size() == 8 ? byte(6) : 1.0f};
}

Rect WebCompositor::CloseButtonRect(const Rect& frame) {
    // The floor of 0.5 keeps the button at least 22 pixels wide. At scale 1, a frame at x 100 and
    // 800 wide puts it at x 846.
    float s = std::max(0.5f, Screen::uiScale());
    float size = 44 * s, margin = 10 * s;
    return {frame.x + frame.width - size - margin, frame.y + margin, size, size};
}

WebCompositor::Placement WebCompositor::Place(const WebView& v, double now, float sw, float sh) {
    const WebView::Transition& t = v.transition();
    // A duration of zero or less counts as finished, which also avoids the division.
    float p = t.duration > 0 ? static_cast<float>((now - t.startedAt) / t.duration) : 1.0f;
    p = std::clamp(p, 0.0f, 1.0f);
    // Hiding runs the same curve backwards: a quarter of the way through, 0.84 of the view is
    // still shown.
    float shown = v.shown() ? Smooth(p) : 1 - Smooth(p);
    Placement out;
    out.rect = v.appliedFrame();
    out.visible = shown > 0.001f && out.rect.width > 0 && out.rect.height > 0;
    out.alpha = t.fade ? shown : 1.0f;
    float away = 1 - shown;
    Rect& r = out.rect;
    // Each slide covers just the distance that takes the frame off the screen: with a height of
    // 1080 and a frame at y 880, half away at the bottom gives y 980, fully away 1080.
    switch (t.edge) {
        case WebViewEdge::Top: r.y -= away * (r.y + r.height); break;
        case WebViewEdge::Left: r.x -= away * (r.x + r.width); break;
        case WebViewEdge::Bottom: r.y += away * (sh - r.y); break;
        case WebViewEdge::Right: r.x += away * (sw - r.x); break;
        case WebViewEdge::None: break;
    }
    // Without fade or slide a hide is immediate, and a show is too.
    if (!t.fade && t.edge == WebViewEdge::None) out.visible = v.shown();
    return out;
}

void WebCompositor::Draw(const std::vector<WebView*>& views, double now) {
    // Must come before the lookups below: a new view may get the address of a dead one and would
    // inherit its textures and serial.
    std::erase_if(m_States, [](const auto& kv) { return kv.second.life.expired(); });
    m_Shown.clear();
    m_ShownLife.clear();
    const float sw = static_cast<float>(Screen::width()), sh = static_cast<float>(Screen::height());
    for (WebView* v : views) {
        ViewState& st = m_States[v];
        st.life = v->LifeToken();
        Placement pl = Place(*v, now, sw, sh);
        // Pictures are asked for only while the page can be seen.
        if (pl.visible != st.offscreenOn) {
            v->SetOffscreenRendering(pl.visible);
            st.offscreenOn = pl.visible;
        }
        // Input follows shown(), drawing follows the placement: a view that is hiding is still
        // painted but no longer takes events.
        if (v->shown()) {
            m_Shown.push_back(v);
            m_ShownLife.push_back(v->LifeToken());
        }
        if (!pl.visible) continue;
        // Uploads only a serial not uploaded yet, and only if the buffer holds all rows, as Upload
        // gets a bare pointer. A picture that fails this leaves the previous texture in place.
        if (const WebViewPicture* pic = v->LatestPicture(); pic && pic->serial != st.serial && pic->width > 0 &&
                                                            pic->rgba.size() >= static_cast<size_t>(pic->width) * pic->height * 4) {
            if (!st.picture) st.picture = std::make_unique<Texture>();
            st.picture->Upload(pic->width, pic->height, pic->rgba.data());
            st.serial = pic->serial;
        }
        Color bg = v->backgroundColor();
        m_Canvas.Panel({pl.rect.x, pl.rect.y + 6, pl.rect.width, pl.rect.height}, {0, 0, 0, 0.35f * pl.alpha}, 0);
        // The background lies under the picture, so it shows until the first one arrives and
        // through transparent parts of the page.
        m_Canvas.Panel(pl.rect, {bg.r, bg.g, bg.b, bg.a * pl.alpha});
        if (st.picture) m_Canvas.Image(pl.rect, *st.picture, {1, 1, 1, pl.alpha});

        if (v->closeButtonVisible()) {
            Rect cb = CloseButtonRect(pl.rect);
            Color tint = ParseHexColor(v->closeButtonColor(), {1, 1, 1, 1});
            tint.a *= pl.alpha;
            // The source is remembered even when decoding fails, so a bad image is tried once per
            // change, not every frame, and the drawn button below stands in.
            if (st.closeImageSource != v->closeButtonImage()) {
                st.closeImageSource = v->closeButtonImage();
                st.closeImage.reset();
                std::vector<uint8_t> bytes;
                if (!st.closeImageSource.empty() && Base64::Decode(st.closeImageSource, bytes)) {
                    if (auto img = Image::Decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
                        st.closeImage = std::make_unique<Texture>();
                        st.closeImage->Upload(*img);
                    }
                }
            }
            if (st.closeImage) {
                m_Canvas.Image(cb, *st.closeImage, tint);
            } else {
                m_Canvas.Panel(cb, {0.05f, 0.05f, 0.08f, 0.7f * pl.alpha}, cb.height / 2, 2, tint);
                // A 44-pixel button asks for the glyph at 35, then centres it by the size of its
                // texture.
                if (const Texture* x = m_Text.Get("\xC3\x97", static_cast<int>(cb.height * 0.8f))) {  // ×
                    float w = static_cast<float>(x->width()), h = static_cast<float>(x->height());
                    m_Canvas.Image({cb.x + (cb.width - w) / 2, cb.y + (cb.height - h) / 2, w, h}, *x, tint);
                }
            }
        }
    }
}

// Walks backwards because later views are drawn on top. The life token is tested before the
// pointer is touched, since a view may have died since Draw; shown() is asked again because it may
// have changed too.
WebView* WebCompositor::Target() const {
    for (size_t i = m_Shown.size(); i-- > 0;) {
        if (m_ShownLife[i].expired()) continue;
        WebView* v = m_Shown[i];
        if (v->shown() && v->gameObject().activeInHierarchy() && !v->gameObject().IsDestroyed()) return v;
    }
    return nullptr;
}

bool WebCompositor::PointerDown(float x, float y, int clicks, int mods) {
    WebView* v = Target();
    m_PressInside = m_PressOnClose = false;
    if (!v) return false;
    const Rect& f = v->appliedFrame();
    // The button lies within the frame, so it is tested first or the page would get the press.
    if (v->closeButtonVisible() && CloseButtonRect(f).Contains(x, y)) {
        m_PressOnClose = true;
        return true;
    }
    if (!f.Contains(x, y)) return false;
    m_PressInside = true;
    // The move puts the page's pointer on the spot before the press. Positions are relative to the
    // frame: x 130 in a frame at 100 is sent as 30.
    v->SendMouseEvent(WebViewMouseAction::Move, x - f.x, y - f.y, WebViewMouseButton::None, 0, mods);
    v->SendMouseEvent(WebViewMouseAction::Press, x - f.x, y - f.y, WebViewMouseButton::Left, clicks, mods);
    return true;
}

bool WebCompositor::PointerUp(float x, float y, int clicks, int mods) {
    WebView* v = Target();
    bool inside = m_PressInside, onClose = m_PressOnClose;
    m_PressInside = m_PressOnClose = false;
    // If the view went away during the press, the release is still taken, so the game gets no
    // release without its press.
    if (!v) return inside || onClose;
    const Rect& f = v->appliedFrame();
    if (onClose) {
        // Closes only when released over the button; sliding off cancels, but the event is taken
        // either way.
        if (CloseButtonRect(f).Contains(x, y)) v->RequestClose();
        return true;
    }
    if (!inside) return false;
    // Sent even outside the frame, so that a drag begun in the page ends there.
    v->SendMouseEvent(WebViewMouseAction::Release, x - f.x, y - f.y, WebViewMouseButton::Left, clicks, mods);
    return true;
}

bool WebCompositor::PointerMove(float x, float y, int mods) {
    WebView* v = Target();
    if (!v) return false;
    const Rect& f = v->appliedFrame();
    // A drag begun inside keeps reporting outside the frame, where positions may be negative or
    // beyond its size.
    if (!f.Contains(x, y) && !m_PressInside) return false;
    v->SendMouseEvent(WebViewMouseAction::Move, x - f.x, y - f.y,
                      m_PressInside ? WebViewMouseButton::Left : WebViewMouseButton::None, 0, mods);
    return true;
}

bool WebCompositor::Wheel(float x, float y, float dx, float dy) {
    WebView* v = Target();
    if (!v) return false;
    const Rect& f = v->appliedFrame();
    if (!f.Contains(x, y)) return false;
    v->SendWheelEvent(x - f.x, y - f.y, dx, dy);
    return true;
}

// Keys have no position, so the target takes them wherever the pointer is; Text does the same.
bool WebCompositor::Key(bool down, const std::string& key, const std::string& code, int keyCode, int mods) {
    WebView* v = Target();
    if (!v) return false;
    v->SendKeyEvent(down, key, code, keyCode, mods);
    return true;
}

bool WebCompositor::Text(const std::string& utf8) {
    WebView* v = Target();
    if (!v) return false;
    v->InsertText(utf8);
    return true;
}

}  // namespace quorvel::engine::media
