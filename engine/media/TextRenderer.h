// Text rasterised into white-on-transparent textures, cached by text and
// pixel size; the draw tints them. Entries unused for a while are dropped,
// so a changing timer text does not pile up textures. The window build
// rasterises with SDL_ttf, the browser build with stb_truetype, both from
// the same font file.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorvel/engine/media/Texture.h"

namespace quorvel::engine::media {

class TextRenderer {
public:
    TextRenderer();
    ~TextRenderer();
    /// Opens the font of the game (resources/game/fonts), or the system's
    /// copy of the same font; false when none can be opened.
    bool Init();
    /// The texture of `text` at `pixelSize` (a line's height is about 1.17
    /// times that); null for empty text or when the font is missing.
    const Texture* Get(const std::string& text, int pixelSize);
    /// Ends a frame: forgets entries unused for some frames.
    void EndFrame();
    size_t cached() const { return m_Cache.size(); }

private:
    /// The rasteriser's state (fonts by size), defined by each back end.
    struct Fonts;
    /// White text on transparent RGBA rows, top first; false when none can be made.
    bool Rasterise(const std::string& text, int pixelSize, int& width, int& height, std::vector<uint8_t>& rgba);
    struct Entry {
        std::unique_ptr<Texture> texture;
        long lastUsed = 0;
    };
    std::string m_FontPath;
    std::unique_ptr<Fonts> m_Fonts;
    std::unordered_map<std::string, Entry> m_Cache;
    long m_Frame = 0;
};

}  // namespace quorvel::engine::media
