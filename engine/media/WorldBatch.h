// Quads in the 3D scene, batched per draw: world-space text (textured) and
// particles (soft discs drawn without a texture, added to what is behind).
#pragma once

#include <vector>

#include "quorvel/engine/core/Math.h"
#include "quorvel/engine/media/Mat4.h"
#include "quorvel/engine/media/Shader.h"
#include "quorvel/engine/media/Texture.h"

namespace quorvel::engine::media {

class WorldBatch {
public:
    bool Init();
    /// Starts a batch seen through `viewProj`.
    void Begin(const Mat4& viewProj);
    /// A quad by its four corners (counter-clockwise as seen, from the
    /// bottom-left); uv (0,0) is the texture's top-left.
    void Quad(const Vector3 corners[4], const Color& color, const Rect& uv = {0, 0, 1, 1});
    /// Draws what was added: with `tex` as a textured batch, without as
    /// particles; `additive` adds light instead of covering.
    void Flush(const Texture* tex, bool additive);

private:
    struct Vertex {
        float x, y, z, u, v, r, g, b, a;
    };
    Shader m_Shader;
    GLuint m_Vao = 0, m_Vbo = 0;
    std::vector<Vertex> m_Vertices;
    Mat4 m_ViewProj;
};

}  // namespace quorvel::engine::media
