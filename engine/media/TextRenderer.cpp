// The text texture cache and the font's whereabouts; the rasteriser is the
// back end's (TextRasteriserSdl.cpp here, stb_truetype in the browser).
#include "quorvel/engine/media/TextRenderer.h"

#include <algorithm>
#include <filesystem>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/Resources.h"

namespace quorvel::engine::media {

namespace {
// Keeps a texture for each pair of text and pixel size. Init picks the font file, Get rasterises
// on a miss, and EndFrame advances the frame count that ages the entries. A pointer from Get lasts
// only until its entry is dropped, so callers should ask again each frame.
constexpr long KEEP_FRAMES = 90;
constexpr const char* SYSTEM_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}  // namespace

bool TextRenderer::Init() {
    for (std::string p : {Resources::FullPath("game/fonts/DejaVuSans-Bold.ttf"), std::string(SYSTEM_FONT)}) {
        if (!p.empty() && std::filesystem::exists(p)) {
            m_FontPath = p;
            return true;
        }
    }
    Log::Error("media: no font found; labels are not drawn");
    return false;
}

const Texture* TextRenderer::Get(const std::string& text, int pixelSize) {
    if (text.empty()) return nullptr;
    pixelSize = std::clamp(pixelSize, 4, 400);
    // The separator keeps keys distinct: without it, size 4 with "12" and size 41 with "2" would
    // both read "412".
    std::string key = std::to_string(pixelSize) + '\x1f' + text;
    auto it = m_Cache.find(key);
    if (it != m_Cache.end()) {
        it->second.lastUsed = m_Frame;
        return it->second.texture.get();
    }
    Entry e;
    e.lastUsed = m_Frame;
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (!m_FontPath.empty() && Rasterise(text, pixelSize, w, h, rgba)) {
        e.texture = std::make_unique<Texture>();
        e.texture->Upload(w, h, rgba.data());
    }
    // A failed text is cached as null, so it is not rasterised again while it stays in use.
    return m_Cache.emplace(std::move(key), std::move(e)).first->second.texture.get();
}

void TextRenderer::EndFrame() {
    ++m_Frame;
    // Sweeps every 30th frame: an entry last used at frame 10 survives frame 90 and goes at 120.
    if (m_Frame % 30 != 0) return;
    std::erase_if(m_Cache, [&](const auto& kv) { return m_Frame - kv.second.lastUsed > KEEP_FRAMES; });
}

}  // namespace quorvel::engine::media
