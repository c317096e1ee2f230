// The window build's text rasteriser: SDL_ttf, one opened font per size.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <map>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/media/TextRenderer.h"

namespace quorvel::engine::media {

// Turns text into tightly packed RGBA pixels with SDL_ttf. Rasterise asks Fonts for the font at
// the wanted size, renders a surface, converts it and copies its rows out. Fonts starts the
// library at the first request and keeps each size open until the renderer goes, closing the fonts
// before it shuts the library down.
struct TextRenderer::Fonts {
    std::map<int, TTF_Font*> bySize;
    bool failed = false;
    ~Fonts() {
        for (auto& [size, font] : bySize) TTF_CloseFont(font);
        if (TTF_WasInit()) TTF_Quit();
    }
    TTF_Font* At(const std::string& path, int pixelSize) {
        if (failed) return nullptr;
        if (!TTF_WasInit() && TTF_Init() != 0) {
            Log::Error(std::string("media: text disabled: ") + TTF_GetError());
            failed = true;
            return nullptr;
        }
        auto it = bySize.find(pixelSize);
        if (it != bySize.end()) return it->second;
        TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize);
        if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
        // A null result is stored too, so a font that cannot be opened is tried once per size and
        // not every frame.
        bySize[pixelSize] = f;
        return f;
    }
};

TextRenderer::TextRenderer() : m_Fonts(std::make_unique<Fonts>()) {}

// Defined here because destroying the unique_ptr needs the full Fonts type.
TextRenderer::~TextRenderer() {
    m_Cache.clear();
    m_Fonts.reset();
}

bool TextRenderer::Rasterise(const std::string& text, int pixelSize, int& width, int& height,
                             std::vector<uint8_t>& out) {
    TTF_Font* font = m_Fonts->At(m_FontPath, pixelSize);
    if (!font) return false;
    SDL_Color white{255, 255, 255, 255};
    // A wrap width of 0 breaks lines only at the newlines in the text.
    SDL_Surface* s = text.find('\n') != std::string::npos ? TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, 0)
                                                           : TTF_RenderUTF8_Blended(font, text.c_str(), white);
    if (!s) return false;
    // RGBA32 means the byte order R, G, B, A on any machine, which is what the GL upload reads.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) return false;
    width = rgba->w;
    height = rgba->h;
    // Rows may be padded; hand them on packed.
    out.resize(static_cast<size_t>(rgba->w) * rgba->h * 4);
    for (int y = 0; y < rgba->h; ++y)
        std::copy_n(static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch, rgba->w * 4,
                    out.data() + static_cast<size_t>(y) * rgba->w * 4);
    SDL_FreeSurface(rgba);
    return true;
}

}  // namespace quorvel::engine::media
