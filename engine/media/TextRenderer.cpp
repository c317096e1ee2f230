// SDL_ttf rasterisation and the text texture cache.
#include "quorvel/engine/media/TextRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <filesystem>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/Resources.h"

namespace quorvel::engine::media {

namespace {
constexpr long KEEP_FRAMES = 90;
constexpr const char* SYSTEM_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}  // namespace

TextRenderer::~TextRenderer() {
    m_Cache.clear();
    for (auto& [size, font] : m_Fonts) TTF_CloseFont(font);
    if (TTF_WasInit()) TTF_Quit();
}

bool TextRenderer::Init() {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        Log::Error(std::string("media: text disabled: ") + TTF_GetError());
        return false;
    }
    for (std::string p : {Resources::FullPath("game/fonts/DejaVuSans-Bold.ttf"), std::string(SYSTEM_FONT)}) {
        if (!p.empty() && std::filesystem::exists(p)) {
            m_FontPath = p;
            return true;
        }
    }
    Log::Error("media: no font found; labels are not drawn");
    return false;
}

TTF_Font* TextRenderer::FontAt(int pixelSize) {
    auto it = m_Fonts.find(pixelSize);
    if (it != m_Fonts.end()) return it->second;
    TTF_Font* f = m_FontPath.empty() ? nullptr : TTF_OpenFont(m_FontPath.c_str(), pixelSize);
    if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    m_Fonts[pixelSize] = f;
    return f;
}

const Texture* TextRenderer::Get(const std::string& text, int pixelSize) {
    if (text.empty()) return nullptr;
    pixelSize = std::clamp(pixelSize, 4, 400);
    std::string key = std::to_string(pixelSize) + '\x1f' + text;
    auto it = m_Cache.find(key);
    if (it != m_Cache.end()) {
        it->second.lastUsed = m_Frame;
        return it->second.texture.get();
    }
    Entry e;
    e.lastUsed = m_Frame;
    if (TTF_Font* font = FontAt(pixelSize)) {
        SDL_Color white{255, 255, 255, 255};
        SDL_Surface* s = text.find('\n') != std::string::npos
                             ? TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, 0)
                             : TTF_RenderUTF8_Blended(font, text.c_str(), white);
        if (s) {
            SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(s);
            if (rgba) {
                e.texture = std::make_unique<Texture>();
                // Rows may be padded; upload them packed.
                std::vector<uint8_t> packed(static_cast<size_t>(rgba->w) * rgba->h * 4);
                for (int y = 0; y < rgba->h; ++y)
                    std::copy_n(static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                                rgba->w * 4, packed.data() + static_cast<size_t>(y) * rgba->w * 4);
                e.texture->Upload(rgba->w, rgba->h, packed.data());
                SDL_FreeSurface(rgba);
            }
        }
    }
    return m_Cache.emplace(std::move(key), std::move(e)).first->second.texture.get();
}

void TextRenderer::EndFrame() {
    ++m_Frame;
    if (m_Frame % 30 != 0) return;
    std::erase_if(m_Cache, [&](const auto& kv) { return m_Frame - kv.second.lastUsed > KEEP_FRAMES; });
}

}  // namespace quorvel::engine::media
