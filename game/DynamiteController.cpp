// The bomb's count-down runs per frame on engine time, so it is exact at
// any frame rate; its glide runs per physics step.
#include "game/DynamiteController.h"

#include "game/MainCameraController.h"
#include "game/TimerText.h"
#include "quorvel/engine/core/Camera.h"
#include "quorvel/engine/core/Time.h"

namespace defusal {

void DynamiteController::Start() {
    transform().SetPosition(inPosition);
    state = 0;
    if (!m_Game)
        m_Game = MainCameraController::find();
}

// Sets the length only; startTimer must follow. On a running clock the old startTime still counts:
// 30 set 12 s in shows 18 at the next Update.
void DynamiteController::setTimer(float secs) {
    timerTime = startTimerTime = secs;
    updateTime();
}

// Counts from the full startTimerTime, so after doExplode it starts over and does not resume.
void DynamiteController::startTimer() {
    timerRunning = true;
    startTime = quorvel::engine::Time::time();
}

void DynamiteController::doExplode() {
    timerRunning = false;
}

void DynamiteController::updateTime() {
    // The member timerText hides the function of the same name, hence the full qualification.
    if (timerText)
        timerText->text = ::defusal::timerText(timerTime);
}

void DynamiteController::setMaterial(int cableNo, int matNo) {
    if (cableNo < 0 || cableNo >= 6 || matNo < 0 || matNo >= 6)
        return;
    if (!cableGeometry[cableNo])
        return;
    // The stub and the clip round its cable (its children) share the colour.
    auto paint = [&](quorvel::engine::GameObject& part) {
        if (auto* r = part.GetComponent<quorvel::engine::MeshRenderer>())
            r->material = cableMaterials[matNo];
    };
    paint(*cableGeometry[cableNo]);
    for (quorvel::engine::Transform* child : cableGeometry[cableNo]->transform().children())
        paint(child->gameObject());
}

void DynamiteController::setCableVisible(int cableNo, bool visible) {
    if (cableNo < 0 || cableNo >= 6 || !cableGeometry[cableNo])
        return;
    cableGeometry[cableNo]->SetActive(visible);
}

void DynamiteController::Update() {
    if (!timerRunning)
        return;
    // Taken from the start stamp, not summed from frame times, so no error builds up: 30 s started
    // at 100 leaves 17.5 at 112.5.
    float r = startTimerTime - (quorvel::engine::Time::time() - startTime);
    if (r < 0) {
        if (!m_Game)
            m_Game = MainCameraController::find();
        if (m_Game) {
            m_Game->doExplode();
        } else {
            // With no game to ask, the bomb stops its own clock, or this branch would run again
            // every frame.
            doExplode();
        }
        r = 0;
    }
    timerTime = r;
    updateTime();
}

void DynamiteController::FixedUpdate() {
    if (state != 1 && state != 3)
        return;
    quorvel::engine::Vector3 target = state == 1 ? outPosition : inPosition;
    quorvel::engine::Vector3 pos = transform().position();
    // Halves the distance each step: 140 units drop below 0.1 after 11 steps. The bomb then rests
    // there, not exactly on the target.
    quorvel::engine::Vector3 p = pos + (target - pos) * 0.5f;
    transform().SetPosition(p);
    if ((p - target).Length() < 0.1f)
        state = state == 1 ? 2 : 0;
}

}  // namespace defusal
