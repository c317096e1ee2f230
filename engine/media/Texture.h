// GL textures: made from images or raw pixels, and the game's textures by
// name (resources/game/textures/<name>.png), loaded once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "quorvel/engine/media/Gl.h"
#include "quorvel/engine/media/Image.h"

namespace quorvel::engine::media {

class Texture {
public:
    Texture() = default;
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    /// Uploads RGBA pixels (rows top to bottom), replacing the old content.
    void Upload(int width, int height, const uint8_t* rgba);
    void Upload(const Image& img) { Upload(img.width, img.height, img.rgba.data()); }
    void Bind(int unit = 0) const;
    int width() const { return m_Width; }
    int height() const { return m_Height; }
    bool valid() const { return m_Id != 0; }
    /// The GL name (0 before the first upload), for back ends that fill it themselves.
    GLuint id() const { return m_Id; }

private:
    GLuint m_Id = 0;
    int m_Width = 0, m_Height = 0;
};

/// The named textures of the game.
class TextureLibrary {
public:
    /// The texture of this name; null when there is no such file (logged once).
    const Texture* Get(const std::string& name);

private:
    std::unordered_map<std::string, std::unique_ptr<Texture>> m_Textures;
};

}  // namespace quorvel::engine::media
