// Drawing on the screen in pixels (origin top-left): rounded panels with
// borders, gradients, and textured quads (images, video frames, text, the
// web page), with an optional clip rectangle.
#pragma once

#include "quorvel/engine/core/Math.h"
#include "quorvel/engine/media/Shader.h"
#include "quorvel/engine/media/Texture.h"

namespace quorvel::engine::media {

class Canvas2D {
public:
    bool Init();
    /// Starts 2D drawing over the whole drawable of this size.
    void Begin(int width, int height);

    /// A filled rectangle with rounded corners (radius in pixels) and an inner border.
    void Panel(const Rect& r, const Color& fill, float radius = 0, float border = 0,
               const Color& borderColor = {0, 0, 0, 0});
    /// A vertical gradient from `top` to `bottom`.
    void Gradient(const Rect& r, const Color& top, const Color& bottom);
    /// A texture stretched over `r`, multiplied by `tint`; uv in texture units (0..1).
    void Image(const Rect& r, const Texture& tex, const Color& tint, const Rect& uv = {0, 0, 1, 1},
               float radius = 0);
    /// Limits drawing to `r` (screen pixels) until ClearClip.
    void Clip(const Rect& r);
    void ClearClip();

private:
    void Draw(const Rect& r, int mode, const Color& a, const Color& b, float radius, float border,
              const Rect& uv);
    Shader m_Shader;
    GLuint m_Vao = 0, m_Vbo = 0;
    int m_Width = 1, m_Height = 1;
};

}  // namespace quorvel::engine::media
