// Looks of the UI controls.
#include "quorvel/engine/media/UiRenderer.h"

#include <algorithm>
#include <cmath>

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Screen.h"

namespace quorvel::engine::media {

namespace {

// Paints the 2D controls of one frame from back to front. Draw gathers the live ones into a single
// list, sorts it by order and runs the stored calls, which place each control from its layout and
// paint through m_Canvas. Labels get their box from PlaceLabel and TextRect both when drawn and
// when measured by LabelTextRect, so the two agree.
const Color ACCENT{1.0f, 0.68f, 0.16f, 1};

bool Live(const Component& c) {
    const GameObject& o = c.gameObject();
    return c.enabled && o.activeInHierarchy() && !o.IsDestroyed();
}

Color Faded(Color c, float k) {
    c.a *= k;
    return c;
}

// The part of `r` inside the screen, for elements laid out far past it.
Rect OnScreen(const Rect& r) {
    // With a screen 800 wide, x -100 and width 300 become x 0 and width 200. A rectangle wholly
    // outside gets zero size, not a negative one.
    float x0 = std::max(r.x, 0.0f), y0 = std::max(r.y, 0.0f);
    float x1 = std::min(r.x + r.width, static_cast<float>(Screen::width()));
    float y1 = std::min(r.y + r.height, static_cast<float>(Screen::height()));
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// `w` x `h` fitted inside `r`, centred, keeping its shape.
Rect Fit(const Rect& r, float w, float h) {
    if (w <= 0 || h <= 0) return r;
    // The smaller ratio wins: 1600 x 900 in a 400 x 400 box scales by 0.25 to 400 x 225, centred
    // with 87.5 above and below. Small pictures are enlarged the same way.
    float k = std::min(r.width / w, r.height / h);
    return {r.x + (r.width - w * k) / 2, r.y + (r.height - h * k) / 2, w * k, h * k};
}

// `r` shrunk about its centre, keeping its shape, until it fits inside
// `room`, then moved inside it.
Rect ShrunkInto(const Rect& r, const Rect& room) {
    if (r.width <= 0 || r.height <= 0) return r;
    // Capped at 1, so nothing grows. Shrinking comes before the clamps, whose upper bound would
    // otherwise fall below the lower one. For x -100 and width 1000 in a room from 0 to 400, the
    // width becomes 400, the centred x 200, and the clamp moves it to 0.
    float k = std::min({1.0f, room.width / r.width, room.height / r.height});
    float w = r.width * k, h = r.height * k;
    float x = std::clamp(r.x + (r.width - w) / 2, room.x, room.x + room.width - w);
    float y = std::clamp(r.y + (r.height - h) / 2, room.y, room.y + room.height - h);
    return {x, y, w, h};
}

}  // namespace

void UiRenderer::Draw(const UiItems& items, const VideoFrames& videos, Vector2 pointer, bool held,
                      double seconds) {
    struct Entry {
        int order;
        size_t seq;
        std::function<void()> draw;
    };
    std::vector<Entry> list;
    size_t seq = 0;
    // The order of -1000 puts videos behind controls of any higher order. The stored calls hold
    // `videos` by reference, which works because they run before Draw returns.
    for (auto* v : items.videos)
        if (Live(*v) && v->isPlaying()) list.push_back({-1000, seq++, [=, this, &videos] { DrawVideo(*v, videos); }});
    for (auto* i : items.images)
        if (Live(*i) && i->shown) list.push_back({i->order, seq++, [=, this] { DrawImage(*i); }});
    for (auto* b : items.buttons)
        if (Live(*b) && b->visible) list.push_back({b->order, seq++, [=, this] { DrawButton(*b, pointer, held); }});
    for (auto* f : items.fields)
        if (Live(*f)) list.push_back({f->order, seq++, [=, this] { DrawField(*f, seconds); }});
    for (auto* l : items.labels)
        if (Live(*l) && l->shown) list.push_back({l->order, seq++, [=, this] { DrawLabel(*l); }});
    // A stable sort keeps the gathering order among equals: videos, images, buttons, fields,
    // labels. A label therefore lands on top of a button with the same order.
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    for (auto& e : list) e.draw();
}

void UiRenderer::DrawText(const std::string& text, const Rect& r, int pixelSize, const Color& color,
                          TextAlign align, bool shadow) {
    const Texture* tex = m_Text.Get(text, pixelSize);
    if (!tex) return;
    Rect at = TextRect(r, static_cast<float>(tex->width()), static_cast<float>(tex->height()), align);
    float x = at.x, y = at.y, w = at.width, h = at.height;
    if (shadow) {
        // The shadow shifts by an eighteenth of the text size, 2 pixels at size 36, and by at
        // least 1 so that it shows on small text.
        float off = std::max(1.0f, static_cast<float>(pixelSize) / 18.0f);
        m_Canvas.Image({x + off, y + off, w, h}, *tex, {0, 0, 0, 0.55f * color.a});
    }
    m_Canvas.Image({x, y, w, h}, *tex, color);
}

// Aligns without scaling, so text larger than the box sticks out of it. The position is rounded to
// whole pixels, which keeps the glyphs from blurring.
Rect UiRenderer::TextRect(const Rect& r, float w, float h, TextAlign align) {
    float x = align == TextAlign::Left ? r.x : align == TextAlign::Right ? r.x + r.width - w : r.x + (r.width - w) / 2;
    float y = r.y + (r.height - h) / 2;
    return {std::round(x), std::round(y), w, h};
}

UiRenderer::LabelPlacement UiRenderer::PlaceLabel(const TextLabel& l) {
    Vector3 s = l.gameObject().transform().lossyScale();
    // The floor keeps the font size above zero when a label is scaled to nothing, and the absolute
    // value ignores mirroring.
    float k = std::max(0.05f, std::fabs(s.y));
    float px = l.fontSize * Screen::uiScale() * k;
    // Pulsing labels change size every step; even sizes halve the textures made.
    int size = k == 1.0f ? static_cast<int>(std::lround(px)) : static_cast<int>(std::lround(px / 2)) * 2;
    Rect r = l.layout.ScreenRect();
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    // The box scales about its centre, so a pulsing label stays in place.
    return {{cx - r.width * std::fabs(s.x) / 2, cy - r.height * k / 2, r.width * std::fabs(s.x), r.height * k}, size};
}

// Measures by fetching the very texture the draw will use, so a first call may rasterise it. Empty
// or undrawable text gives an empty rectangle.
Rect UiRenderer::LabelTextRect(const TextLabel& l) {
    if (l.text.empty()) return {};
    LabelPlacement at = PlaceLabel(l);
    const Texture* tex = m_Text.Get(l.text, at.pixelSize);
    if (!tex) return {};
    return TextRect(at.box, static_cast<float>(tex->width()), static_cast<float>(tex->height()), l.align);
}

void UiRenderer::DrawLabel(const TextLabel& l) {
    if (l.text.empty()) return;
    LabelPlacement at = PlaceLabel(l);
    DrawText(l.text, at.box, at.pixelSize, l.color, l.align, true);
}

void UiRenderer::DrawButton(const Button& b, Vector2 pointer, bool held) {
    Rect r = b.layout.ScreenRect();
    float s = Screen::uiScale();
    bool on = b.Interactable();
    // A button that cannot be used does not count as hovered, so it shows neither the accent
    // border nor the pressed fill.
    bool hover = on && r.Contains(pointer.x, pointer.y);
    float k = on ? 1.0f : 0.45f;
    Color fill = hover ? (held ? Color{0.06f, 0.07f, 0.1f, 0.9f} : Color{0.17f, 0.2f, 0.28f, 0.9f})
                       : Color{0.08f, 0.1f, 0.15f, 0.78f};
    Color border = hover ? ACCENT : Color{1, 1, 1, 0.28f};
    float radius = std::min(14 * s, r.height / 2);
    m_Canvas.Panel({r.x + 2 * s, r.y + 4 * s, r.width, r.height}, {0, 0, 0, 0.3f * k}, radius);  // drop shadow
    m_Canvas.Panel(r, Faded(fill, k), radius, std::max(1.5f, 2 * s), Faded(border, k));

    // Insets by 18% of the height on every side: a 200 x 50 button leaves 182 x 32 for its
    // content.
    Rect content{r.x + r.height * 0.18f, r.y + r.height * 0.18f, r.width - r.height * 0.36f, r.height * 0.64f};
    const Texture* icon = b.icon.empty() ? nullptr : m_Textures.Get(b.icon);
    if (icon) {
        // Beside a label the icon gets a square at the left and the text starts after a gap; alone
        // it may use the whole content area. If the icon cannot be loaded, the label is centred as
        // if none were set.
        Rect iconBox = b.label.empty() ? content : Rect{content.x, content.y, content.height, content.height};
        m_Canvas.Image(Fit(iconBox, static_cast<float>(icon->width()), static_cast<float>(icon->height())), *icon,
                       {1, 1, 1, k});
        content.x += iconBox.width + 8 * s;
        content.width -= iconBox.width + 8 * s;
    }
    if (!b.label.empty()) {
        int px = static_cast<int>(std::lround(std::min(r.height * 0.42f, 26 * s)));
        DrawText(b.label, content, px, {1, 1, 1, k}, icon ? TextAlign::Left : TextAlign::Center, true);
    }
}

void UiRenderer::DrawField(const InputField& f, double seconds) {
    Rect r = f.layout.ScreenRect();
    float s = Screen::uiScale();
    bool focus = f.focused();
    float radius = std::min(10 * s, r.height / 2);
    m_Canvas.Panel({r.x, r.y + 3 * s, r.width, r.height}, {0, 0, 0, 0.3f}, radius);
    m_Canvas.Panel(r, {0.96f, 0.96f, 0.98f, 0.96f}, radius, (focus ? 3.0f : 2.0f) * s,
                   focus ? ACCENT : Color{0.35f, 0.4f, 0.5f, 1});
    int px = static_cast<int>(std::lround(r.height * 0.5f));
    float pad = 14 * s;
    Rect inner{r.x + pad, r.y, r.width - 2 * pad, r.height};
    // Keeps scrolled text from spilling over the border. It must be cleared at the end, or the
    // controls drawn next would be cut to this field.
    m_Canvas.Clip(inner);
    float textW = 0;
    if (!f.text.empty()) {
        const Texture* tex = m_Text.Get(f.text, px);
        textW = tex ? static_cast<float>(tex->width()) : 0;
        // Keep the end of a long text (where the caret is) in view.
        Rect tr = inner;
        // At scale 1, a text 260 wide in an inner width of 200 moves 64 to the left, so it ends at
        // 196. The width is then capped to 196 as well, which puts the caret just after the last
        // letter.
        if (textW > inner.width - 4 * s) tr.x -= textW - (inner.width - 4 * s);
        DrawText(f.text, tr, px, {0.1f, 0.1f, 0.14f, 1}, TextAlign::Left, false);
        textW = std::min(textW, inner.width - 4 * s);
    } else if (!f.placeholder.empty() && !focus) {
        DrawText(f.placeholder, inner, px, {0.5f, 0.52f, 0.58f, 1}, TextAlign::Left, false);
    }
    // The caret shows for the first 0.6 of each second.
    if (focus && std::fmod(seconds, 1.0) < 0.6) {
        float ch = r.height * 0.56f;
        m_Canvas.Panel({inner.x + textW + 1 * s, r.y + (r.height - ch) / 2, std::max(2.0f, 2.5f * s), ch},
                       {0.1f, 0.1f, 0.14f, 1});
    }
    m_Canvas.ClearClip();
}

void UiRenderer::DrawImage(const RawImage& img) {
    if (img.texture.empty()) return;
    const Texture* tex = m_Textures.Get(img.texture);
    if (!tex) return;
    // A picture laid out wider than the safe area (the title art on a phone
    // held upright) shrinks to fit it; one laid out to cover the screen
    // covers it as laid out.
    Rect r = img.layout.ScreenRect();
    if (img.layout.size.x < UiLayout::FullScreen().size.x) {
        Rect safe = Screen::SafeRect();
        if (r.width > safe.width) {
            // Shrunk, it keeps a margin from the screen's edges.
            float margin = safe.width * 0.04f;
            // A safe area 400 wide leaves 16 on each side, so the picture gets at most 368.
            r = ShrunkInto(r, {safe.x + margin, safe.y, safe.width - 2 * margin, safe.height});
        }
    }
    m_Canvas.Image(r, *tex, img.color);
}

void UiRenderer::DrawVideo(const VideoPlayer& v, const VideoFrames& videos) {
    // Cut to the screen first, so the picture is fitted into the part that can be seen.
    Rect area = OnScreen(v.layout.ScreenRect());
    m_Canvas.Panel(area, {0, 0, 0, 1});
    // With no frame source, or no frame yet, the black panel stays as the picture.
    const Texture* tex = videos ? videos(v) : nullptr;
    if (!tex) return;
    m_Canvas.Image(Fit(area, static_cast<float>(tex->width()), static_cast<float>(tex->height())), *tex, {1, 1, 1, 1});
}

}  // namespace quorvel::engine::media
