// The pliers the player works: they slide to and fro along the current
// cable, close on a tap, judge the cut when closed and reopen; a hit cuts
// the cable and moves the game on, a miss explodes the bomb.
#pragma once

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/ParticleEffect.h"
#include "quorvel/engine/core/SoundSource.h"

namespace defusal {

class MainCameraController;

class PinzaController : public quorvel::engine::Component {
public:
    /// 0 sliding, 1 closing, 2 judging, 3 opening, 4 stopped after a miss.
    int state = 0;
    float zero = 0;
    float amplitude = 20;
    float pliersT = 0;
    float pliersTStep = 0.01f;
    quorvel::engine::GameObject* pinzaUp = nullptr;
    quorvel::engine::GameObject* pinzaDown = nullptr;
    float pAngle = 20;
    float startX = -4;
    float stepX = 5;
    quorvel::engine::ParticleEffect* sparksR = nullptr;
    quorvel::engine::ParticleEffect* sparksL = nullptr;
    quorvel::engine::SoundSource* cutSound = nullptr;

    /// Back to the first cable with open jaws; the slide's phase goes on.
    void resetPinza();
    void moveToNextCable();

    /// The slide's phase one physics step after `t`.
    float nextPhase(float t) const;
    /// World z of the pliers at phase `t`.
    float slideZ(float t) const;

    void Start() override;
    void Update() override;
    void FixedUpdate() override;

private:
    void setJaws();
    MainCameraController* game();
    MainCameraController* m_Game = nullptr;
};

}  // namespace defusal
