// The tap is read per frame; everything that moves or judges runs per
// physics step, so the pliers stop exactly where the tap caught them.
#include "game/PinzaController.h"

#include <cmath>

#include "game/MainCameraController.h"
#include "quorvel/engine/core/Input.h"
#include "quorvel/engine/core/Math.h"

namespace defusal {

// Looks the controller up on first need and keeps it. A failed search leaves null and is repeated
// on the next call, so callers must check the result.
MainCameraController* PinzaController::game() {
    if (!m_Game)
        m_Game = MainCameraController::find();
    return m_Game;
}

void PinzaController::Start() {
    game();
}

// Only x goes back; y, z and pliersT are kept. Setting state to 0 is also the way out of state 4,
// which FixedUpdate never leaves by itself.
void PinzaController::resetPinza() {
    quorvel::engine::Vector3 p = transform().position();
    p.x = startX;
    transform().SetPosition(p);
    pAngle = 20;
    setJaws();
    state = 0;
}

// The step is relative: with the defaults x goes from -4 to 1, then 6.
void PinzaController::moveToNextCable() {
    quorvel::engine::Vector3 p = transform().position();
    p.x += stepX;
    transform().SetPosition(p);
}

// The overshoot is dropped: 0.995 + 0.01 gives 0, not 0.005. Phases 0 and 1 share the same z, so
// the restart does not show as a jump.
float PinzaController::nextPhase(float t) const {
    t += pliersTStep;
    return t > 1 ? 0.0f : t;
}

// With the defaults, t = 0.25 gives 20, 0.5 gives 0 and 0.75 gives -20.
float PinzaController::slideZ(float t) const {
    return zero + amplitude * std::sin(2 * quorvel::engine::PI * t);
}

void PinzaController::setJaws() {
    auto turn = [](quorvel::engine::GameObject* jaw, float degrees) {
        if (!jaw)
            return;
        quorvel::engine::Vector3 e = jaw->transform().localEulerAngles();
        e.z = degrees;
        jaw->transform().SetLocalEulerAngles(e);
    };
    turn(pinzaUp, pAngle);
    turn(pinzaDown, -pAngle);
}

void PinzaController::Update() {
    MainCameraController* g = game();
    // Taps while the jaws close, judge or reopen are dropped, not queued.
    if (state != 0 || !g || g->state != 1)
        return;
    if (!quorvel::engine::Input::GetMouseButtonDown(0))
        return;
    // Leaving state 0 is what stops the slide, so z stays put until case 2 judges it.
    state = 1;
    if (g->audioOn && cutSound)
        cutSound->Play();
}

void PinzaController::FixedUpdate() {
    MainCameraController* g = game();
    switch (state) {
        case 0: {
            pliersT = nextPhase(pliersT);
            quorvel::engine::Vector3 p = transform().position();
            p.z = slideZ(pliersT);
            transform().SetPosition(p);
            break;
        }
        case 1:
            // Each step keeps four fifths of the angle (20, 16, 12.8...), which alone would not
            // end cleanly at 0; the 0.1 limit ends it after 24 steps.
            pAngle += pAngle / -5;
            if (pAngle < 0.1f) {
                pAngle = 0;
                state = 2;
                quorvel::engine::Vector3 at = transform().position() + quorvel::engine::Vector3{4, 0, 0};
                for (quorvel::engine::ParticleEffect* s : {sparksR, sparksL}) {
                    if (!s)
                        continue;
                    s->transform().SetPosition(at);
                    s->Play();
                }
            }
            setJaws();
            break;
        case 2: {
            // Without a controller the state stays 2, so judging is tried again on the next step.
            if (!g)
                break;
            float z = transform().position().z;
            float c = g->cutPosition;
            float h = g->theSpaceWithin * 0.5f;
            // Both edges count as a hit: centre 5 and width 4 accept z from 3 to 7.
            if (c - h <= z && z <= c + h) {
                g->cutCurrentCable(z);
                state = 3;
            } else {
                g->doExplode();
                state = 4;
            }
            break;
        }
        case 3:
            // The gap to 20 shrinks by a fifth each step (0, 4, 7.2...), so opening also takes 24
            // steps.
            pAngle += (20 - pAngle) / 5;
            if (pAngle > 19.9f) {
                pAngle = 20;
                // State and angle are settled before nextCable, so that call finds the pliers
                // ready and may change them again.
                state = 0;
                if (g)
                    g->nextCable();
            }
            setJaws();
            break;
        default:
            break;
    }
}

}  // namespace defusal
