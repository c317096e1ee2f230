// The 3D pass: lit meshes seen through the main camera, world-space labels
// (the bomb's timer, its caption, the result board) and particle effects.
#pragma once

#include <vector>

#include "quorvel/engine/core/Camera.h"
#include "quorvel/engine/core/MeshRenderer.h"
#include "quorvel/engine/core/ParticleEffect.h"
#include "quorvel/engine/core/TextLabel.h"
#include "quorvel/engine/media/Mat4.h"
#include "quorvel/engine/media/MeshLibrary.h"
#include "quorvel/engine/media/TextRenderer.h"
#include "quorvel/engine/media/WorldBatch.h"

namespace quorvel::engine::media {

class Canvas2D;

/// What one frame draws in 3D, gathered from the live scene objects.
struct SceneItems {
    std::vector<const MeshRenderer*> meshes;
    std::vector<const TextLabel*> worldLabels;
    std::vector<const ParticleEffect*> effects;
};

class SceneRenderer {
public:
    bool Init();
    /// Draws the scene into the current framebuffer of this size. Without a
    /// main camera it clears to a dark backdrop.
    void Draw(const SceneItems& items, int width, int height, TextRenderer& text, Canvas2D& canvas);
    /// The strongest screen flash asked for by a playing effect (0..1).
    static float FlashAmount(const SceneItems& items);

    /// The object's local-to-world matrix, from its own and its parents' transforms.
    static Mat4 WorldMatrix(const Transform& t);

private:
    void DrawLabel(const TextLabel& label, const Mat4& viewProj, int height, TextRenderer& text);
    Shader m_Mesh;
    MeshLibrary m_Library;
    WorldBatch m_Batch;
    WorldBatch m_Smoke;
};

}  // namespace quorvel::engine::media
