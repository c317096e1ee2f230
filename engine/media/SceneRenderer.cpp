// Mesh lighting (a warm key light, a cool fill, a rim from behind and a
// sky/ground ambient), world labels and particles.
#include "quorvel/engine/media/SceneRenderer.h"

#include <algorithm>
#include <cmath>

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/media/Canvas2D.h"
#include "quorvel/engine/media/Particles.h"

namespace quorvel::engine::media {

namespace {
// Draws one 3D frame in a fixed order: clear and backdrop, opaque meshes, see-through meshes,
// labels, then smoke and glowing particles. Draw derives one view-projection matrix from the main
// camera, and the later steps share it, while WorldMatrix places meshes, labels and effects in the
// world. Init has to succeed first, since it builds the mesh program and both batches. m_Batch
// serves the labels as well as the glowing particles, so each use starts with Begin and ends with
// Flush.
const char* VS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
out vec3 vNormal;
out vec3 vWorld;
out vec3 vColor;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vColor = aColor;
    gl_Position = uViewProj * w;
}
)";
// The normal is turned towards the viewer, so both sides of a surface are lit. uShine sets both
// the tightness of the highlight (exponent 8 to 96) and its strength, so 0 gives none at all.
// Emission adds the base colour on top of the light, which keeps a glowing part bright in shadow.
const char* FS = R"(
in vec3 vNormal;
in vec3 vWorld;
in vec3 vColor;
uniform vec4 uColor;
uniform float uShine;
uniform float uEmission;
uniform vec3 uEye;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    vec3 v = normalize(uEye - vWorld);
    if (dot(n, v) < 0.0) n = -n;
    vec3 base = uColor.rgb * vColor;
    vec3 keyDir = normalize(vec3(-0.35, 0.85, -0.45));
    vec3 fillDir = normalize(vec3(0.7, 0.25, -0.35));
    vec3 rimDir = normalize(vec3(0.0, 0.4, 1.0));
    vec3 ambient = mix(vec3(0.16, 0.14, 0.13), vec3(0.42, 0.44, 0.52), n.y * 0.5 + 0.5);
    float key = max(dot(n, keyDir), 0.0);
    float fill = max(dot(n, fillDir), 0.0);
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * max(dot(n, rimDir) + 0.3, 0.0);
    vec3 light = ambient + key * vec3(1.0, 0.95, 0.88) * 1.05 + fill * vec3(0.45, 0.55, 0.75) * 0.45;
    vec3 h = normalize(keyDir + v);
    float highlight = pow(max(dot(n, h), 0.0), mix(8.0, 96.0, uShine)) * uShine * 0.9;
    vec3 c = base * light + vec3(highlight) + rim * vec3(0.35, 0.4, 0.5) + base * uEmission;
    fragColor = vec4(c, uColor.a);
}
)";

// Inverse transpose of the upper 3x3, for normals under non-uniform scale.
void NormalMatrix(const Mat4& m, float out[9]) {
    float a = m.at(0, 0), b = m.at(0, 1), c = m.at(0, 2);
    float d = m.at(1, 0), e = m.at(1, 1), f = m.at(1, 2);
    float g = m.at(2, 0), h = m.at(2, 1), i = m.at(2, 2);
    float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // An axis scaled to zero makes the determinant 0, and this floor keeps the division finite.
    // The resulting length does not matter, because the shader normalises.
    if (std::fabs(det) < 1e-12f) det = 1e-12f;
    float inv = 1 / det;
    // Column-major inverse transpose = cofactor matrix / det, stored by columns.
    float cof[3][3] = {{e * i - f * h, -(d * i - f * g), d * h - e * g},
                       {-(b * i - c * h), a * i - c * g, -(a * h - b * g)},
                       {b * f - c * e, -(a * f - c * d), a * e - b * d}};
    // A scale of (2, 1, 1) has determinant 2 and cofactors (1, 2, 2), which gives (0.5, 1, 1):
    // normals shrink along the stretched axis.
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) out[col * 3 + row] = cof[row][col] * inv;
}

// Leaves out the `shown` flag of meshes and labels, which the callers test themselves.
bool Visible(const Component& c) {
    const GameObject& o = c.gameObject();
    return c.enabled && o.activeInHierarchy() && !o.IsDestroyed();
}

}  // namespace

// Stops at the first failure, so the batches are not set up when the mesh shader does not build.
bool SceneRenderer::Init() { return m_Mesh.Build(VS, FS, "mesh") && m_Batch.Init() && m_Smoke.Init(); }

// Walks up to the root by recursion. The parent's matrix stands on the left so that the local
// transform applies first. Nothing is cached, so each call costs one product per ancestor.
Mat4 SceneRenderer::WorldMatrix(const Transform& t) {
    Mat4 local = Mat4::Trs(t.localPosition, t.localRotation, t.localScale);
    return t.parent() ? WorldMatrix(*t.parent()) * local : local;
}

// Takes the maximum and not the sum, so overlapping effects flash no harder than the strongest
// one; an empty list gives 0.
float SceneRenderer::FlashAmount(const SceneItems& items) {
    float f = 0;
    for (const ParticleEffect* fx : items.effects) f = std::max(f, Particles::Flash(*fx));
    return f;
}

void SceneRenderer::Draw(const SceneItems& items, int width, int height, TextRenderer& text, Canvas2D& canvas) {
    GameObject* camObj = Camera::Main();
    glViewport(0, 0, width, height);
    // A clear is also limited by the scissor box, so a clip left on would leave part of the old
    // frame standing.
    glDisable(GL_SCISSOR_TEST);
    // The 2D pass of the last frame left depth writes off, and a clear
    // honours the write mask.
    glDepthMask(GL_TRUE);
    if (!camObj) {
        glClearColor(0.03f, 0.03f, 0.05f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    const Camera& cam = *camObj->GetComponent<Camera>();
    glClearColor(cam.background.r, cam.background.g, cam.background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A backdrop that lightens towards the top gives the scene some depth.
    const Color& bg = cam.background;
    // A channel of 0.1 becomes 0.29 at the top, and one of 0.4 would reach 1.01 and is capped at
    // 1.
    Color top{std::min(1.0f, bg.r * 2.4f + 0.05f), std::min(1.0f, bg.g * 2.4f + 0.05f),
              std::min(1.0f, bg.b * 2.4f + 0.07f), 1};
    canvas.Begin(width, height);
    canvas.Gradient({0, 0, static_cast<float>(width), static_cast<float>(height)}, top, {bg.r, bg.g, bg.b, 1});

    Mat4 camWorld = WorldMatrix(camObj->transform());
    Vector3 eye = camWorld.TransformPoint({0, 0, 0});
    Quaternion rot = camObj->transform().rotation();
    // The height is kept at 1 or more so that an empty window does not divide by zero.
    float aspect = static_cast<float>(width) / static_cast<float>(std::max(1, height));
    Mat4 viewProj = Mat4::Perspective(cam.VerticalAngleFor(aspect), aspect, cam.nearClip, cam.farClip) * Mat4::View(eye, rot);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Set again because the backdrop has just gone through the 2D canvas; without depth writes the
    // opaque meshes would not hide one another.
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    m_Mesh.Use();
    glUniformMatrix4fv(m_Mesh.Loc("uViewProj"), 1, GL_FALSE, viewProj.m.data());
    glUniform3f(m_Mesh.Loc("uEye"), eye.x, eye.y, eye.z);
    // Opaque meshes first, then the see-through ones over them.
    for (int pass = 0; pass < 2; ++pass) {
        // See-through meshes are still tested against the opaque depth but do not write their own,
        // so one does not cut a hole in another behind it. They blend in list order, with no
        // sorting by distance.
        if (pass == 1) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
        } else {
            glDisable(GL_BLEND);
        }
        for (const MeshRenderer* mr : items.meshes) {
            if (!mr->shown || !Visible(*mr)) continue;
            // Puts each mesh in exactly one pass: alpha 0.9995 counts as opaque, 0.99 as
            // see-through.
            if ((mr->material.color.a < 0.999f) != (pass == 1)) continue;
            const MeshLibrary::Gpu* g = m_Library.Get(mr->mesh);
            if (!g) continue;
            Mat4 model = WorldMatrix(mr->gameObject().transform());
            float nm[9];
            NormalMatrix(model, nm);
            const Material& mat = mr->material;
            glUniformMatrix4fv(m_Mesh.Loc("uModel"), 1, GL_FALSE, model.m.data());
            glUniformMatrix3fv(m_Mesh.Loc("uNormalMat"), 1, GL_FALSE, nm);
            glUniform4f(m_Mesh.Loc("uColor"), mat.color.r, mat.color.g, mat.color.b, mat.color.a);
            glUniform1f(m_Mesh.Loc("uShine"), std::clamp(mat.shininess, 0.0f, 1.0f));
            glUniform1f(m_Mesh.Loc("uEmission"), mat.emission);
            glBindVertexArray(g->vao);
            glDrawElements(GL_TRIANGLES, g->count, GL_UNSIGNED_INT, nullptr);
        }
    }
    glBindVertexArray(0);

    for (const TextLabel* l : items.worldLabels)
        if (l->shown && Visible(*l)) DrawLabel(*l, viewProj, height, text);

    Vector3 right = rot * Vector3{1, 0, 0}, up = rot * Vector3{0, 1, 0};
    m_Batch.Begin(viewProj);
    m_Smoke.Begin(viewProj);
    for (const ParticleEffect* fx : items.effects) {
        if (!Visible(*fx)) continue;
        Mat4 m = WorldMatrix(fx->gameObject().transform());
        // Only the x scale sizes the particles, so a non-uniform scale acts through that axis
        // alone.
        float s = fx->gameObject().transform().lossyScale().x;
        Particles::Emit(*fx, m.TransformPoint({0, 0, 0}), s, right, up, m_Batch, &m_Smoke);
    }
    // Smoke goes first so that the light of the glowing particles adds on top of it and is not
    // covered.
    m_Smoke.Flush(nullptr, false);
    m_Batch.Flush(nullptr, true);
    glDepthMask(GL_TRUE);
}

// Projects the label's height to choose a raster size, then draws the texture as a quad in world
// units. Each label needs its own flush, because a flush takes a single texture.
void SceneRenderer::DrawLabel(const TextLabel& label, const Mat4& viewProj, int height, TextRenderer& text) {
    if (label.text.empty()) return;
    Mat4 model = WorldMatrix(label.gameObject().transform());
    // Rasterise at about the size the label covers on screen, so it stays sharp.
    Mat4 mvp = viewProj * model;
    // Returns just the clip-space y and w of the local point (0, y, 0), which is all the height
    // estimate needs.
    auto clip = [&](float y) {
        const float v[4] = {0, y, 0, 1};
        float out[4] = {0, 0, 0, 0};
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) out[r] += mvp.at(r, k) * v[k];
        return std::pair<float, float>(out[1], out[3]);
    };
    auto [y0, w0] = clip(0);
    auto [y1, w1] = clip(label.fontSize);
    // A w near zero or below means the point is at or behind the eye, where the division would
    // blow up or mirror the result.
    if (w0 <= 0.01f || w1 <= 0.01f) return;
    // Normalised coordinates span 2 over the screen, hence the half. A difference of 0.1 at height
    // 1080 is 54 pixels, which the next step rounds up to 56; steps of 4 let a slowly moving
    // camera reuse cached textures.
    float px = std::fabs(y1 / w1 - y0 / w0) * 0.5f * static_cast<float>(height);
    int size = std::clamp(static_cast<int>(std::ceil(px / 4)) * 4, 8, 256);
    const Texture* tex = text.Get(label.text, size);
    if (!tex) return;
    float h = label.fontSize * static_cast<float>(tex->height()) / static_cast<float>(size);
    float w = label.fontSize * static_cast<float>(tex->width()) / static_cast<float>(size);
    // The object's origin is the left end, the right end or the middle of the text, depending on
    // the alignment.
    float x0 = label.align == TextAlign::Left ? 0 : label.align == TextAlign::Right ? -w : -w / 2;
    const Vector3 local[4] = {{x0, -h / 2, 0}, {x0 + w, -h / 2, 0}, {x0 + w, h / 2, 0}, {x0, h / 2, 0}};
    Vector3 corners[4];
    m_Batch.Begin(viewProj);
    // A soft drop shadow a little behind the text keeps it readable over a
    // bright bench or an explosion.
    const float off = label.fontSize * 0.05f;
    for (int i = 0; i < 4; ++i) corners[i] = model.TransformPoint(local[i] + Vector3{off, -off, off});
    m_Batch.Quad(corners, {0, 0, 0, 0.55f * label.color.a});
    for (int i = 0; i < 4; ++i) corners[i] = model.TransformPoint(local[i]);
    m_Batch.Quad(corners, label.color);
    m_Batch.Flush(tex, false);
}

}  // namespace quorvel::engine::media
