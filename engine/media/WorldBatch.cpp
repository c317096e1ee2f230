// The world-quad shader and its streaming vertex buffer.
#include "quorvel/engine/media/WorldBatch.h"

namespace quorvel::engine::media {

namespace {
// Collects coloured quads as triangles on the CPU and draws them in one call with a shared shader.
// Init must succeed once with a GL context current; then Begin sets the camera matrix, Quad
// appends and Flush uploads, draws and empties the list. The matrix outlasts Flush, so several
// batches with different textures can follow one Begin.
const char* VS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";
// Without a texture, the uv shape a disc: at (0.75, 0.5) r is 0.5, so alpha is scaled by 0.25.
// Corners have r above 1 and clamp to zero. This needs uv running from 0 to 1 over the quad.
const char* FS = R"(
in vec2 vUv;
in vec4 vColor;
uniform int uTextured;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    if (uTextured == 1) {
        fragColor = texture(uTex, vUv) * vColor;
    } else {
        float r = length(vUv - vec2(0.5)) * 2.0;
        float a = clamp(1.0 - r, 0.0, 1.0);
        fragColor = vec4(vColor.rgb, vColor.a * a * a);
    }
}
)";
}  // namespace

bool WorldBatch::Init() {
    if (!m_Shader.Build(VS, FS, "world")) return false;
    glGenVertexArrays(1, &m_Vao);
    glBindVertexArray(m_Vao);
    glGenBuffers(1, &m_Vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
    // Nine floats, 36 bytes; position, uv and colour start at bytes 0, 12 and 20. The offsets must
    // change along with Vertex.
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
    glBindVertexArray(0);
    return true;
}

void WorldBatch::Begin(const Mat4& viewProj) {
    m_ViewProj = viewProj;
    m_Vertices.clear();
}

void WorldBatch::Quad(const Vector3 c[4], const Color& col, const Rect& uv) {
    const float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.width, v1 = uv.y + uv.height;
    // Corner 0 is bottom-left, so it takes the bottom row of the texture (v1).
    const Vertex q[4] = {{c[0].x, c[0].y, c[0].z, u0, v1, col.r, col.g, col.b, col.a},
                         {c[1].x, c[1].y, c[1].z, u1, v1, col.r, col.g, col.b, col.a},
                         {c[2].x, c[2].y, c[2].z, u1, v0, col.r, col.g, col.b, col.a},
                         {c[3].x, c[3].y, c[3].z, u0, v0, col.r, col.g, col.b, col.a}};
    // Both triangles share the diagonal 0-2 and keep the corners' winding.
    for (int i : {0, 1, 2, 0, 2, 3}) m_Vertices.push_back(q[i]);
}

void WorldBatch::Flush(const Texture* tex, bool additive) {
    if (m_Vertices.empty()) return;
    m_Shader.Use();
    glUniformMatrix4fv(m_Shader.Loc("uViewProj"), 1, GL_FALSE, m_ViewProj.m.data());
    glUniform1i(m_Shader.Loc("uTextured"), tex ? 1 : 0);
    glUniform1i(m_Shader.Loc("uTex"), 0);
    if (tex) tex->Bind(0);
    glEnable(GL_BLEND);
    // Separate alpha factors keep an opaque target opaque: source alpha 0.5 over 1 gives 0.5 + 0.5
    // = 1, where the colour factors would give 0.75.
    if (additive)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    // Nearer scene geometry still hides the quads, but they write no depth, so overlapping ones do
    // not cut each other out.
    glDepthMask(GL_FALSE);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_Vertices.size() * sizeof(Vertex)),
                 m_Vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_Vertices.size()));
    glBindVertexArray(0);
    m_Vertices.clear();
}

}  // namespace quorvel::engine::media
