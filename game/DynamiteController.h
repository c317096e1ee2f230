// The bomb: counts the stage's time down on its display, shows one coloured
// stub per cable in play, asks the game flow to explode when the time is
// up, and can glide between its in- and out-positions.
#pragma once

#include <array>

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/MeshRenderer.h"
#include "quorvel/engine/core/TextLabel.h"

namespace defusal {

class MainCameraController;

class DynamiteController : public quorvel::engine::Component {
public:
    // Scene references and values.
    quorvel::engine::TextLabel* timerText = nullptr;
    std::array<quorvel::engine::GameObject*, 6> cableGeometry{};
    std::array<quorvel::engine::Material, 6> cableMaterials{};

    float timerTime = 0;
    float startTimerTime = 0;
    bool timerRunning = false;
    float startTime = 0;
    quorvel::engine::Vector3 outPosition;
    quorvel::engine::Vector3 inPosition;

    void setTimer(float secs);
    void startTimer();
    /// Stops the count-down where it is.
    void doExplode();
    void updateTime();
    void setMaterial(int cableNo, int matNo);
    void setCableVisible(int cableNo, bool visible);
    void moveOut() { state = 1; }
    void moveIn() { state = 3; }
    /// 0 in place, 1 moving out, 2 out, 3 moving in.
    int glideState() const { return state; }

    void Start() override;
    void Update() override;
    void FixedUpdate() override;

private:
    int state = 0;
    MainCameraController* m_Game = nullptr;
};

}  // namespace defusal
