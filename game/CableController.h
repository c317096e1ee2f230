// One cable of the bomb: two halves along world z with a gap that marks the
// cut zone. A cut moves the inner parts to where the pliers cut and lets the
// halves spring apart, a tenth of the way per frame.
#pragma once

#include <array>

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/MeshRenderer.h"

namespace defusal {

class MainCameraController;

class CableController : public quorvel::engine::Component {
public:
    /// 0 intact, 1 parting, 2 cut.
    int state = 0;
    // Scene references.
    quorvel::engine::GameObject* cableL = nullptr;
    quorvel::engine::GameObject* cableR = nullptr;
    quorvel::engine::GameObject* cableLGeometry = nullptr;
    quorvel::engine::GameObject* cableRGeometry = nullptr;
    quorvel::engine::GameObject* cableInsideL = nullptr;
    quorvel::engine::GameObject* cableInsideR = nullptr;
    std::array<quorvel::engine::Material, 6> cableMaterials{};

    void setZCutPosition(float zPos, float cutAperture);
    void setMaterial(int matNo);
    void cutCable(float zPos);
    void setVisible(bool visible);

    void Update() override;

private:
    float cableLTargetZ = 0;
    float cableRTargetZ = 0;
    float aperture = 0;
};

}  // namespace defusal
