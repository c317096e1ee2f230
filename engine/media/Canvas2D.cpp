// The 2D shader: one unit quad placed by uniforms, with a signed-distance
// rounded rectangle so panels stay smooth at any size.
#include "quorvel/engine/media/Canvas2D.h"

namespace quorvel::engine::media {

namespace {
// Draws every 2D shape as the same unit quad, which the vertex shader stretches to a pixel
// rectangle and flips from a top-left origin to clip space. Panel, Gradient and Image only pick a
// mode and colours, and Draw sets the uniforms and issues the call. Init has to succeed first, and
// Begin must then set the size and blend state that drawing and Clip depend on.
const char* VS = R"(
layout(location = 0) in vec2 aPos;
uniform vec4 uRect;
uniform vec2 uScreen;
uniform vec4 uUv;
out vec2 vUv;
out vec2 vLocal;
out float vT;
void main() {
    vec2 p = uRect.xy + aPos * uRect.zw;
    vLocal = (aPos - 0.5) * uRect.zw;
    vUv = mix(uUv.xy, uUv.zw, aPos);
    vT = aPos.y;
    gl_Position = vec4(p.x / uScreen.x * 2.0 - 1.0, 1.0 - p.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";
const char* FS = R"(
in vec2 vUv;
in vec2 vLocal;
in float vT;
uniform int uMode;
uniform vec4 uColorA;
uniform vec4 uColorB;
uniform vec2 uHalf;
uniform float uRadius;
uniform float uBorder;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    vec2 q = abs(vLocal) - (uHalf - vec2(uRadius));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - uRadius;
    float cover = clamp(0.5 - d, 0.0, 1.0);
    vec4 c;
    if (uMode == 0) {
        float inBorder = uBorder > 0.0 ? clamp(d + uBorder + 0.5, 0.0, 1.0) : 0.0;
        c = mix(uColorA, uColorB, inBorder);
    } else if (uMode == 1) {
        c = mix(uColorA, uColorB, vT);
    } else {
        c = texture(uTex, vUv) * uColorA;
    }
    fragColor = vec4(c.rgb, c.a * cover);
}
)";
}  // namespace

bool Canvas2D::Init() {
    if (!m_Shader.Build(VS, FS, "canvas")) return false;
    const float quad[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    glGenVertexArrays(1, &m_Vao);
    glBindVertexArray(m_Vao);
    glGenBuffers(1, &m_Vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glBindVertexArray(0);
    return true;
}

void Canvas2D::Begin(int width, int height) {
    m_Width = width > 0 ? width : 1;
    m_Height = height > 0 ? height : 1;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that a half-transparent shape over an opaque target leaves
    // alpha at 0.5 + 0.5 = 1; the colour factors would leave 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m_Shader.Use();
    glUniform2f(m_Shader.Loc("uScreen"), static_cast<float>(m_Width), static_cast<float>(m_Height));
    glUniform1i(m_Shader.Loc("uTex"), 0);
}

void Canvas2D::Draw(const Rect& r, int mode, const Color& a, const Color& b, float radius, float border,
                    const Rect& uv) {
    if (r.width <= 0 || r.height <= 0) return;
    m_Shader.Use();
    glUniform4f(m_Shader.Loc("uRect"), r.x, r.y, r.width, r.height);
    glUniform4f(m_Shader.Loc("uUv"), uv.x, uv.y, uv.x + uv.width, uv.y + uv.height);
    glUniform1i(m_Shader.Loc("uMode"), mode);
    glUniform4f(m_Shader.Loc("uColorA"), a.r, a.g, a.b, a.a);
    glUniform4f(m_Shader.Loc("uColorB"), b.r, b.g, b.b, b.a);
    glUniform2f(m_Shader.Loc("uHalf"), r.width / 2, r.height / 2);
    // A radius above half the shorter side would turn the inner box of the distance formula inside
    // out, so a 100 by 40 panel gets at most 20.
    float maxRadius = std::fmin(r.width, r.height) / 2;
    glUniform1f(m_Shader.Loc("uRadius"), std::fmin(radius, maxRadius));
    glUniform1f(m_Shader.Loc("uBorder"), border);
    glBindVertexArray(m_Vao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void Canvas2D::Panel(const Rect& r, const Color& fill, float radius, float border, const Color& borderColor) {
    Draw(r, 0, fill, borderColor, radius, border, {0, 0, 1, 1});
}

void Canvas2D::Gradient(const Rect& r, const Color& top, const Color& bottom) {
    Draw(r, 1, top, bottom, 0, 0, {0, 0, 1, 1});
}

void Canvas2D::Image(const Rect& r, const Texture& tex, const Color& tint, const Rect& uv, float radius) {
    if (!tex.valid()) return;
    tex.Bind(0);
    Draw(r, 2, tint, tint, radius, 0, uv);
}

void Canvas2D::Clip(const Rect& r) {
    glEnable(GL_SCISSOR_TEST);
    int x = static_cast<int>(std::floor(r.x));
    // glScissor counts from the bottom, so y is flipped with the height given to Begin: at height
    // 600, a rectangle at y 100 that is 50 high starts at 450.
    int y = static_cast<int>(std::floor(static_cast<float>(m_Height) - (r.y + r.height)));
    glScissor(x, y, static_cast<int>(std::ceil(r.width)), static_cast<int>(std::ceil(r.height)));
}

void Canvas2D::ClearClip() { glDisable(GL_SCISSOR_TEST); }

}  // namespace quorvel::engine::media
