// Only z is ever written: the scene owns x and y of every part.
#include "game/CableController.h"

#include "game/MainCameraController.h"
#include "game/Scoring.h"

namespace defusal {

namespace {
void setWorldZ(quorvel::engine::GameObject* obj, float z) {
    if (!obj)
        return;
    quorvel::engine::Vector3 p = obj->transform().position();
    p.z = z;
    obj->transform().SetPosition(p);
}
float worldZ(quorvel::engine::GameObject* obj) {
    return obj ? obj->transform().position().z : 0;
}
void setLocalZ(quorvel::engine::GameObject* obj, float z) {
    if (obj)
        obj->transform().localPosition.z = z;
}
void paint(quorvel::engine::GameObject* obj, const quorvel::engine::Material& m) {
    if (!obj)
        return;
    if (auto* r = obj->GetComponent<quorvel::engine::MeshRenderer>())
        r->material = m;
}
}  // namespace

// Each half reaches 80 units from its origin, so the gap runs from zPos - h to zPos + h. With zPos
// 3 and cutAperture 10 the halves sit at 88 and -82 and the gap spans -2 to 8.
void CableController::setZCutPosition(float zPos, float cutAperture) {
    float h = cutAperture / 2;
    aperture = cutAperture;
    setWorldZ(cableL, zPos + 80 + h);
    setWorldZ(cableR, zPos - 80 - h);
    // Set relative to the halves, the copper pieces centre 20 either side of zPos and, reaching 20
    // each way, meet there.
    setLocalZ(cableInsideL, -60 - h);
    setLocalZ(cableInsideR, h + 60);
}

void CableController::setMaterial(int matNo) {
    if (matNo < 0 || matNo >= 6)
        return;
    paint(cableLGeometry, cableMaterials[matNo]);
    paint(cableRGeometry, cableMaterials[matNo]);
}

// Needs setZCutPosition first, for the aperture and the resting places.
void CableController::cutCable(float zPos) {
    state = 1;
    cableLTargetZ = worldZ(cableL) + 10;
    cableRTargetZ = worldZ(cableR) - 10;
    float d = 0;
    if (MainCameraController* game = MainCameraController::find()) {
        d = game->cutPosition - zPos;
        game->precisionBonus += scoring::precisionPoints(d);
    }
    // With the zone centred on cutPosition 3 and a cut at 5, d is -2 and the copper's meeting
    // point shifts to 5.
    setLocalZ(cableInsideL, -60 - aperture / 2 - d);
    setLocalZ(cableInsideR, aperture / 2 + 60 - d);
}

void CableController::setVisible(bool visible) {
    if (cableL)
        cableL->SetActive(visible);
    if (cableR)
        cableR->SetActive(visible);
}

void CableController::Update() {
    if (state != 1)
        return;
    setWorldZ(cableL, worldZ(cableL) + (cableLTargetZ - worldZ(cableL)) / 10);
    setWorldZ(cableR, worldZ(cableR) + (cableRTargetZ - worldZ(cableR)) / 10);
    // The distance left shrinks to 0.9 per frame, so 10 units fall under 0.1 after 44 frames.
    if (cableLTargetZ - worldZ(cableL) < 0.1f)
        state = 2;
}

}  // namespace defusal
