// The browser build's text rasteriser: stb_truetype over the game's own
// font file, lines broken at '\n' only (as the window build's), each glyph
// placed by its advance and kerning and blended into one coverage mask.
#include <stb/stb_truetype.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/media/TextRenderer.h"

namespace quorvel::engine::media {

// Turns UTF-8 text into a white RGBA image whose alpha is the glyphs' coverage. Rasterise loads
// the font on first use, splits the text into lines of code points, then walks them twice: once to
// measure, once to draw. Both walks must add the same advances and kerning, or glyphs would miss
// the measured width. The font's bytes stay beside stb's font info because that info points into
// them, so they must not change while it is in use.
struct TextRenderer::Fonts {
    std::string bytes;
    stbtt_fontinfo info{};
    bool loaded = false;
    bool failed = false;

    bool Load(const std::string& path) {
        if (loaded) return true;
        // Both outcomes are remembered: a font that failed is not tried again, so the error is
        // logged once, and a loaded one stays even if another path is passed.
        if (failed) return false;
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        // Emptiness is tested first because stb reads the font's header straight through the
        // pointer.
        if (bytes.empty() || !stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0))) {
            Log::Error("media: the font " + path + " does not read; labels are not drawn");
            failed = true;
            return false;
        }
        loaded = true;
        return true;
    }
};

namespace {
// The next code point of UTF-8 text; U+FFFD for a broken sequence.
int NextCodePoint(const std::string& s, size_t& i) {
    // At least one byte is consumed per call, which is what lets the loop in Lines end.
    auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // Keeps the lead byte's payload bits. For C3 A9, extra is 1 and the mask 0x1F, leaving 3; the
    // next byte adds 0x29, giving 3 * 64 + 41 = 233, U+00E9.
    int cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks a sequence is not consumed, so it is read afresh as the start of
        // the next character.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

std::vector<std::vector<int>> Lines(const std::string& text) {
    // Starting with one line means empty text still has a line, so the line count less one is
    // never negative.
    std::vector<std::vector<int>> lines(1);
    for (size_t i = 0; i < text.size();) {
        int cp = NextCodePoint(text, i);
        if (cp == '\n') lines.emplace_back();
        else if (cp != '\r') lines.back().push_back(cp);
    }
    return lines;
}
}  // namespace

TextRenderer::TextRenderer() : m_Fonts(std::make_unique<Fonts>()) {}
TextRenderer::~TextRenderer() = default;

bool TextRenderer::Rasterise(const std::string& text, int pixelSize, int& width, int& height,
                             std::vector<uint8_t>& out) {
    Fonts& f = *m_Fonts;
    if (!f.Load(m_FontPath)) return false;
    // Sized as the window build's font: pixelSize is the em height.
    float scale = stbtt_ScaleForMappingEmToPixels(&f.info, static_cast<float>(pixelSize));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&f.info, &ascent, &descent, &gap);
    // stb gives descent as a negative number below the baseline, so subtracting it adds to the
    // height.
    int lineHeight = static_cast<int>(std::ceil((ascent - descent) * scale));
    int lineSkip = static_cast<int>(std::ceil((ascent - descent + gap) * scale));
    auto lines = Lines(text);

    std::vector<float> widths;
    float widest = 0;
    for (auto& line : lines) {
        float x = 0;
        for (size_t k = 0; k < line.size(); ++k) {
            int adv = 0, lsb = 0;
            stbtt_GetCodepointHMetrics(&f.info, line[k], &adv, &lsb);
            x += adv * scale;
            // Kerning belongs to a pair, so the last glyph of a line has none.
            if (k + 1 < line.size()) x += stbtt_GetCodepointKernAdvance(&f.info, line[k], line[k + 1]) * scale;
        }
        widths.push_back(x);
        widest = std::max(widest, x);
    }
    // The two extra pixels leave a margin at each side, as drawing starts at x = 1: a widest line
    // of 10.2 gives 11 + 2 = 13.
    width = std::max(1, static_cast<int>(std::ceil(widest)) + 2);
    // The line gap counts only between lines: with a height of 20 and a skip of 24, three lines
    // take 20 + 48 = 68.
    height = lineHeight + lineSkip * static_cast<int>(lines.size() - 1);
    if (height <= 0) return false;
    std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
    std::vector<uint8_t> glyph;
    for (size_t li = 0; li < lines.size(); ++li) {
        const auto& line = lines[li];
        float x = 1;
        float baseline = static_cast<float>(li * lineSkip) + ascent * scale;
        for (size_t k = 0; k < line.size(); ++k) {
            int adv = 0, lsb = 0;
            stbtt_GetCodepointHMetrics(&f.info, line[k], &adv, &lsb);
            // The fraction of the pen position is drawn into the glyph and the whole part places
            // it: x = 12.75 gives a shift of 0.75 at column 12.
            float shiftX = x - std::floor(x);
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetCodepointBitmapBoxSubpixel(&f.info, line[k], scale, scale, shiftX, 0, &x0, &y0, &x1, &y1);
            int gw = x1 - x0, gh = y1 - y0;
            if (gw > 0 && gh > 0) {
                glyph.assign(static_cast<size_t>(gw) * gh, 0);
                stbtt_MakeCodepointBitmapSubpixel(&f.info, glyph.data(), gw, gh, gw, scale, scale, shiftX, 0, line[k]);
                int ox = static_cast<int>(std::floor(x)) + x0;
                int oy = static_cast<int>(std::lround(baseline)) + y0;
                for (int gy = 0; gy < gh; ++gy) {
                    int py = oy + gy;
                    if (py < 0 || py >= height) continue;
                    for (int gx = 0; gx < gw; ++gx) {
                        int px = ox + gx;
                        if (px < 0 || px >= width) continue;
                        uint8_t& m = mask[static_cast<size_t>(py) * width + px];
                        // Neighbouring glyphs can overlap, so coverage is added and capped: 200 +
                        // 100 stays at 255 instead of wrapping to 44.
                        m = static_cast<uint8_t>(std::min(255, m + glyph[static_cast<size_t>(gy) * gw + gx]));
                    }
                }
            }
            x += adv * scale;
            if (k + 1 < line.size()) x += stbtt_GetCodepointKernAdvance(&f.info, line[k], line[k + 1]) * scale;
        }
    }
    out.assign(mask.size() * 4, 255);
    // Colour stays white in every pixel; only alpha carries the text.
    for (size_t i = 0; i < mask.size(); ++i) out[i * 4 + 3] = mask[i];
    return true;
}

}  // namespace quorvel::engine::media
