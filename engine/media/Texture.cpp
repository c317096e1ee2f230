// Texture upload and the by-name texture library.
#include "quorvel/engine/media/Texture.h"

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/Resources.h"

namespace quorvel::engine::media {

// Owns GL textures and loads the game's pictures by name. Upload creates the GL name on first use,
// and the destructor gives it back, so the GL context must still be current then. TextureLibrary
// keeps what it loads for its own lifetime, so its pointers stay good that long.
Texture::~Texture() {
    if (m_Id) glDeleteTextures(1, &m_Id);
}

void Texture::Upload(int width, int height, const uint8_t* rgba) {
    if (!m_Id) glGenTextures(1, &m_Id);
    glBindTexture(GL_TEXTURE_2D, m_Id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Equal sizes reuse the storage and its settings. A new texture is 0 x 0, so its first real
    // upload takes the other branch, which sets a filter that needs no mipmaps.
    if (width == m_Width && height == m_Height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    m_Width = width;
    m_Height = height;
}

void Texture::Bind(int unit) const {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, m_Id);
}

const Texture* TextureLibrary::Get(const std::string& name) {
    auto it = m_Textures.find(name);
    if (it != m_Textures.end()) return it->second.get();
    std::unique_ptr<Texture> tex;
    if (auto img = Image::Load(Resources::FullPath("game/textures/" + name + ".png"))) {
        tex = std::make_unique<Texture>();
        tex->Upload(*img);
    } else if (!name.empty()) {
        Log::Warning("media: no texture named " + name);
    }
    // A missing picture is stored as null, so the file is not looked for again and the warning
    // does not repeat.
    return m_Textures.emplace(name, std::move(tex)).first->second.get();
}

}  // namespace quorvel::engine::media
