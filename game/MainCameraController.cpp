// The game flow. The order of the steps inside each handler is part of the
// game's behaviour (what a tap during the explosion does, which draws the
// seeded generator gives to which cable), so each handler keeps it exactly.
#include "game/MainCameraController.h"

#include <chrono>
#include <cmath>
#include <string>

#include "game/AdvertShowing.h"
#include "game/CableController.h"
#include "game/DeviceIdText.h"
#include "game/DynamiteController.h"
#include "game/GameEvents.h"
#include "game/GameScenes.h"
#include "game/PinzaController.h"
#include "game/PrefKeys.h"
#include "game/Scoring.h"
#include "game/ServiceHookup.h"
#include "game/TimedNotice.h"
#include "quorvel/engine/core/AudioOutput.h"
#include "quorvel/engine/core/Camera.h"
#include "quorvel/engine/core/Random.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/device/Device.h"
#include "quorvel/engine/store/FilePrefs.h"

namespace defusal {

namespace {
using prefkeys::AUDIO_ON;
using prefkeys::HIGH_SCORE;
using prefkeys::NICK_NAME;
// One full turn in radians; sway() compares its three phases with it and starts a phase again from
// 0 once it has passed this value.
constexpr float TWO_PI = 6.2831855f;

// This helper and the four after it skip a null pointer, so a scene built without some object,
// label or sound still runs the whole flow, and the handlers can list their steps without checking
// each one.
void activate(quorvel::engine::GameObject* obj, bool on) {
    if (obj)
        obj->SetActive(on);
}
void show(quorvel::engine::TextLabel* label, bool on) {
    if (label)
        label->shown = on;
}
void setText(quorvel::engine::TextLabel* label, const std::string& text) {
    if (label)
        label->text = text;
}
void play(quorvel::engine::SoundSource* s) {
    if (s)
        s->Play();
}
void stop(quorvel::engine::SoundSource* s) {
    if (s)
        s->Stop();
}

// The millisecond part of the local time; zones differ from UTC by whole
// minutes, so the UTC clock gives the same digits.
uint32_t clockSeed() {
    auto since = quorvel::engine::Time::UtcNow().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // The remainder takes the sign of the count, so a clock before the epoch would give a negative
    // value; adding 1000 and reducing again keeps the seed within 0 to 999. For example, -1
    // becomes 999, while 250 stays 250.
    return static_cast<uint32_t>(((ms % 1000) + 1000) % 1000);
}
}  // namespace

// Returns null both when there is no main camera and when that camera carries no controller, so
// callers must check the result.
MainCameraController* MainCameraController::find() {
    quorvel::engine::GameObject* cam = quorvel::engine::Camera::Main();
    return cam ? cam->GetComponent<MainCameraController>() : nullptr;
}

DynamiteController* MainCameraController::bomb() const {
    return dynamite ? dynamite->GetComponent<DynamiteController>() : nullptr;
}
PinzaController* MainCameraController::pliers() const {
    return pinza ? pinza->GetComponent<PinzaController>() : nullptr;
}
// The index is not checked here, so callers keep it within 0 to 5. Null means the slot is empty or
// its object has no CableController.
CableController* MainCameraController::cableAt(int i) const {
    return cable[i] ? cable[i]->GetComponent<CableController>() : nullptr;
}

// The new state is stored before the listener is told, so the listener already reads it from the
// controller. The call comes in the middle of a handler: labels, timer and cables may still be
// those of the previous state.
void MainCameraController::setState(int s) {
    state = s;
    if (hooks.events)
        hooks.events->onStateChanged(*this);
}

void MainCameraController::Start() {
    // 1. Bomb timer, camera rest position, flow state, sound.
    if (DynamiteController* b = bomb()) {
        b->setTimer(60);
        b->startTimer();
    }
    // sway() offsets the camera from this stored point, so it has to be taken before the first
    // physics step moves the camera.
    camZeroPosition = transform().position();
    alpha = beta = gamma = 0;
    setState(0);
    audioOn = true;
    // 2. The title look.
    show(bombInfo, false);
    show(scoreInfo, false);
    showBoardLines(false);
    activate(resultPanel, false);
    activate(scoreGroup, false);
    show(tapToPlay, true);
    show(tapToContinue, false);
    activate(pinzaFerma, false);
    activate(title, true);
    activate(note, false);
    // 3. The shared random generator.
    quorvel::engine::Random::InitState(hooks.seed ? *hooks.seed : clockSeed());
    // 4. Scrambling before the first key is read.
    quorvel::engine::FilePrefs& prefs = quorvel::engine::FilePrefs::Instance();
    prefs.SetScrambling(true);
    // 5.
    loadHighScore();
    // 6.
    setText(deviceIDText, deviceIdText(quorvel::engine::Device::UniqueId()));
    // 7.
    if (prefs.HasKey(AUDIO_ON)) {
        // The stored choice is read before the check for a sound device, so switching audioOn off
        // for lack of a device is not written back here.
        audioOn = prefs.GetBool(AUDIO_ON, true);
    } else {
        prefs.SetBool(AUDIO_ON, audioOn);
    }
    // Without a device the button shows sound off, so it does not promise what
    // cannot be heard; the stored switch stays for a machine that has one.
    if (!quorvel::engine::AudioOutput::Available())
        audioOn = false;
    // 8. The service client, once per process.
    if (!quorvelInitialized) {
        // The flag is static, so a second Start, after a return from the nickname scene, skips
        // this step. The client is started before the guest login below.
        ServiceHookup::current().startClient();
        quorvelInitialized = true;
    }
    // 9. Nickname: log in under it, or ask for one first.
    if (prefs.HasKey(NICK_NAME)) {
        nickName = prefs.GetString(NICK_NAME);
        ServiceHookup::current().authorizeAsGuest(nickName);
        if (currentHS >= 1)
            ServiceHookup::current().reportHighScore(currentHS);
    } else {
        // IDSelectionCamera::Start copies this static into its input field, so without a stored
        // name the player begins with an empty field.
        nickName = "";
        quorvel::engine::SceneManager::LoadScene(SCENE_NICKNAME);
    }
    // 10.
    adjustAudioButton();
    if (!quorvel::engine::AudioOutput::Available() && titleNotice)
        titleNotice->show(NO_SOUND_NOTICE);
}

void MainCameraController::loadHighScore() {
    quorvel::engine::FilePrefs& prefs = quorvel::engine::FilePrefs::Instance();
    if (prefs.HasKey(HIGH_SCORE)) {
        currentHS = prefs.GetInt(HIGH_SCORE);
    } else {
        prefs.SetInt(HIGH_SCORE, currentHS);
    }
    // The order matters from the load onwards: the stored record is in currentHS and the counters
    // are back at zero before adjustScore() compares the two, so points left from earlier cannot
    // raise the record.
    setText(highScoreText, std::to_string(currentHS));
    totalCables = 0;
    precisionBonus = 0;
    timeBonus = 0;
    adjustScore();
}

// Moves the flow on from title, explosion and board. State 1 has no case: play advances through
// cutCurrentCable(), nextCable() and doExplode(), and a click made meanwhile is not consumed here.
void MainCameraController::Update() {
    switch (state) {
        case 0:
            if (mouseClick)
                startGame();
            break;
        case 2:
            // A scene without an explosion effect counts as finished, so the flow cannot get stuck
            // in state 2 and the board accepts taps from the next update.
            if (!explosion || !explosion->isPlaying())
                endExplosion();
            break;
        case 3:
            if (mouseClick)
                backToTitle();
            break;
        default:
            break;
    }
}

// Sets up bomb 1, stage 1 from scratch. The click is cleared first so that the tap that started
// the game is not taken for one made in it, and stageStarted() comes last, when zone, pliers and
// timer are ready for a listener.
void MainCameraController::startGame() {
    // 1.
    mouseClick = false;
    setState(1);
    // 2.
    activate(title, false);
    activate(note, true);
    activate(dynamite, true);
    activate(pinza, true);
    activate(pinzaFerma, true);
    activate(toggleAudioButton, false);
    activate(scoreBoardButton, false);
    activate(changeNickButton, false);
    show(bombInfo, true);
    // 3. Colours for the whole game: one draw per cable, in cable order.
    DynamiteController* b = bomb();
    for (int i = 0; i < 6; ++i) {
        CableController* c = cableAt(i);
        if (c) {
            c->setZCutPosition(0, 0);
            c->state = 0;
        }
        // The draw stands outside the null checks so that a missing cable or bomb does not shift
        // the later draws: six colours, then the first cut position, for the same seed.
        int m = quorvel::engine::Random::Range(0, 6);
        if (c)
            c->setMaterial(m);
        if (b)
            b->setMaterial(i, m);
    }
    // 4.
    currentBomb = 1;
    totalCables = 0;
    currentCable = 0;
    noOfCables = 1;
    // 5.
    cutPosition = quorvel::engine::Random::Range(-10.0f, 10.0f);
    // 6.
    theSpaceWithin = 20;
    // Seconds for each stage of the first bomb; restartTimer() below hands this value to the bomb,
    // and nextCable() lowers it from bomb to bomb.
    defusingTime = 50;
    precisionBonus = 0;
    timeBonus = 0;
    adjustScore();
    // 7.
    if (CableController* c = cableAt(0))
        c->setZCutPosition(cutPosition, theSpaceWithin);
    // 8.
    if (PinzaController* p = pliers()) {
        p->resetPinza();
        p->pliersTStep = 0.005f;
    }
    // 9.
    restartTimer();
    // 10.
    stop(titleMusic);
    if (audioOn) {
        play(music);
        play(tickTock);
    }
    // 11.
    showHideCables();
    updateBombInfo();
    // 12.
    activate(scoreGroup, true);
    show(tapToPlay, false);
    stageStarted();
}

void MainCameraController::restartTimer() {
    if (DynamiteController* b = bomb()) {
        b->setTimer(defusingTime);
        b->startTimer();
    }
}

void MainCameraController::creditTimeBonus() {
    // Reads the time still on the running timer, so it must be called before restartTimer(), which
    // would replace the remainder with a full stage's time.
    if (DynamiteController* b = bomb())
        timeBonus += scoring::timeBonusPoints(b->timerTime);
    // The live score shows the bonus as soon as it is earned, not at the next cut.
    adjustScore();
}

float MainCameraController::timeLeft() const {
    DynamiteController* b = bomb();
    return b ? b->timerTime : 0;
}

void MainCameraController::stageStarted() {
    if (hooks.events)
        hooks.events->onStageStarted(*this);
}

void MainCameraController::cutCurrentCable(float zPos) {
    if (currentCable < 0 || currentCable >= 6)
        return;
    if (CableController* c = cableAt(currentCable))
        c->cutCable(zPos);
    // The listener hears of the cut after the cable has handled it. It is told even when the slot
    // has no controller, but not when the index is out of range.
    if (hooks.events)
        hooks.events->onCut(*this, zPos);
}

// Counts a finished cable and picks one of three ways on: next cable, next stage or next bomb.
// With two cables in the stage, the first call makes currentCable 1 and stays in the stage; the
// second makes it 2 and ends it. A full bomb takes 1+2+3+4+5+6 = 21 cables.
void MainCameraController::nextCable() {
    // 1.
    totalCables += 1;
    currentCable += 1;
    adjustScore();
    PinzaController* p = pliers();
    // 2. More cables in this stage: same zone width, the timer runs on.
    if (currentCable < noOfCables) {
        cutPosition = quorvel::engine::Random::Range(-10.0f, 10.0f);
        if (CableController* c = cableAt(currentCable))
            c->setZCutPosition(cutPosition, theSpaceWithin);
        if (p)
            p->moveToNextCable();
        return;
    }
    // The note only teaches the first cut: once a stage is done the player
    // has learnt it, and it would only hide the bench from then on.
    activate(note, false);
    if (noOfCables <= 5) {
        // 3. Stage done: the bomb grows by one cable.
        currentCable = 0;
        noOfCables += 1;
        // Comes before the new zone is set, because it clears the zones of all six cables. It also
        // switches all six on, which showHideCables() later narrows to the new count.
        resetCables();
        cutPosition = quorvel::engine::Random::Range(-10.0f, 10.0f);
        adjustSpace();
        if (CableController* c = cableAt(0))
            c->setZCutPosition(cutPosition, theSpaceWithin);
        if (p) {
            // Each finished stage adds the same step, here and in the next-bomb branch, so six
            // stages add 0.0006: from 0.005 on the first bomb to about 0.0056 at the start of the
            // second.
            p->pliersTStep += 0.0001f;
            p->resetPinza();
        }
        creditTimeBonus();
        restartTimer();
        showHideCables();
        updateBombInfo();
        stageStarted();
        return;
    }
    // 4. Six-cable stage done: the next bomb, with less time down to 15 s.
    currentBomb += 1;
    currentCable = 0;
    noOfCables = 1;
    cutPosition = quorvel::engine::Random::Range(-10.0f, 10.0f);
    adjustSpace();
    if (CableController* c = cableAt(0))
        c->setZCutPosition(cutPosition, theSpaceWithin);
    if (p) {
        p->pliersTStep += 0.0001f;
        p->resetPinza();
    }
    showHideCables();
    updateBombInfo();
    // Bombs get 50, 45, 40 seconds and so on; the eighth reaches 15, and the test then keeps it
    // there. The bonus below is unaffected by the cut, since it reads the bomb's timer and not
    // this value.
    if (defusingTime > 15)
        defusingTime -= 5;
    creditTimeBonus();
    restartTimer();
    stageStarted();
}

void MainCameraController::doExplode() {
    // 1.-3.
    if (DynamiteController* b = bomb())
        b->doExplode();
    if (explosion)
        explosion->Play();
    stop(music);
    stop(tickTock);
    if (audioOn)
        play(explosionSound);
    // 4.-6. The note would cover the result board's corner.
    activate(note, false);
    hideGameObjects();
    show(bombInfo, false);
    // The listener therefore gets onStateChanged for state 2 before fillResultBoard() sends
    // onBoard.
    setState(2);
    // 7.
    fillResultBoard();
}

void MainCameraController::fillResultBoard() {
    show(scoreInfo, true);
    activate(resultPanel, true);
    // The factor is written out in this label and again in the value below, so the two must change
    // together: 21 cables read "Cables 21 x 1000" and 21000.
    setText(scoreLineA, "Cables " + std::to_string(totalCables) + " x 1000");
    showBoardLines(true);
    setText(scoreValueA, std::to_string(1000 * totalCables));
    setText(scoreValueB, std::to_string(precisionBonus));
    setText(scoreValueC, std::to_string(timeBonus));
    setText(scoreValueD, std::to_string(scoring::score(totalCables, precisionBonus, timeBonus)));
    // Brings the record up to the final score before onBoard is sent and before endExplosion()
    // stores it.
    adjustScore();
    if (hooks.events)
        hooks.events->onBoard(*this);
}

void MainCameraController::endExplosion() {
    setState(3);
    if (audioOn)
        play(titleMusic);
    mouseClick = false;  // taps made during the explosion are dropped
    show(tapToContinue, true);
    quorvel::engine::FilePrefs& prefs = quorvel::engine::FilePrefs::Instance();
    // During play the record grows only in memory; this is where it reaches the store, and the
    // flush follows at once. The service is sent the same number, but not a record of 0.
    prefs.SetInt(HIGH_SCORE, currentHS);
    prefs.Flush();
    if (currentHS >= 1)
        ServiceHookup::current().reportHighScore(currentHS);
}

void MainCameraController::backToTitle() {
    // 1.
    mouseClick = false;
    setState(0);
    // 2. (scoreInfo stays until the next physics step of the title.)
    showBoardLines(false);
    activate(note, false);
    activate(title, true);
    activate(pinzaFerma, false);
    // These three buttons were hidden by startGame(); enforceTitleLook() does not touch them, so
    // they have to be brought back here.
    activate(toggleAudioButton, true);
    activate(scoreBoardButton, true);
    activate(changeNickButton, true);
    show(tapToPlay, true);
    show(tapToContinue, false);
    // 3. Half of the result boards on a phone end with an advert.
    if (quorvel::engine::Device::IsMobile()) {
        // This takes one more number from the shared generator, on phones only, so with the same
        // seed the games after the first can differ between a phone and a desktop.
        if (quorvel::engine::Random::Range(0, 10) >= 5) {
            if (auto* ads = gameObject().GetComponent<AdvertShowing>())
                ads->showAdvertisment();
        }
    }
    // 4.
    activate(scoreGroup, false);
}

void MainCameraController::showBoardLines(bool shown) {
    for (quorvel::engine::TextLabel* l : {scoreLineA, scoreLineB, scoreLineC, scoreLineD, scoreValueA,
                                 scoreValueB, scoreValueC, scoreValueD})
        show(l, shown);
}

// Runs on every physics step of the title, so anything else that shows one of these objects in
// state 0 is overruled at the next step. It also clears the scoreInfo label that backToTitle()
// leaves on.
void MainCameraController::enforceTitleLook() {
    activate(title, true);
    activate(dynamite, false);
    activate(pinzaFerma, false);
    activate(pinza, false);
    show(bombInfo, false);
    show(scoreInfo, false);
    showBoardLines(false);
    activate(resultPanel, false);
    show(tapToPlay, true);
    show(tapToContinue, false);
    for (quorvel::engine::GameObject* c : cable)
        activate(c, false);
}

void MainCameraController::FixedUpdate() {
    if (state == 0)
        enforceTitleLook();
    if (state == 1) {
        if (DynamiteController* b = bomb(); b && tickTock) {
            // The ticking grows louder as time runs out: 50 s left gives about 0.17, 15 s gives
            // 0.75 and 0 s gives 1. The clamp holds the volume between 0 and 1 for times above 60
            // or below 0.
            float v = 1 - b->timerTime / 60;
            tickTock->volume = v < 0 ? 0 : (v > 1 ? 1 : v);
        }
    }
    sway();
}

// Each position is worked out from the rest point and not from the last position, so rounding does
// not add up and the camera does not drift. It runs in every state, and an amplitude of 0 keeps
// that axis still.
void MainCameraController::sway() {
    quorvel::engine::Vector3 p{camZeroPosition.x + alphaAmp * std::sin(alpha),
                      camZeroPosition.y + betaAmp * std::sin(beta),
                      camZeroPosition.z + gammaAmp * std::sin(gamma)};
    alpha += alphaStep;
    beta += betaStep;
    gamma += gammaStep;
    if (alpha > TWO_PI)
        alpha = 0;
    if (beta > TWO_PI)
        beta = 0;
    if (gamma > TWO_PI)
        gamma = 0;
    transform().SetPosition(p);
}

void MainCameraController::hideGameObjects() {
    activate(pinza, false);
    activate(dynamite, false);
    for (quorvel::engine::GameObject* c : cable)
        activate(c, false);
}

// Cables below noOfCables are on and the rest off, so a count of 3 shows indices 0 to 2. The bomb
// is given the same flags to keep its own cables in step, so call this after changing the count.
void MainCameraController::showHideCables() {
    DynamiteController* b = bomb();
    for (int i = 0; i < 6; ++i) {
        activate(cable[i], i < noOfCables);
        if (b)
            b->setCableVisible(i, i < noOfCables);
    }
}

void MainCameraController::resetCables() {
    for (int i = 0; i < 6; ++i) {
        activate(cable[i], true);
        if (CableController* c = cableAt(i)) {
            c->setZCutPosition(0, 0);
            c->state = 0;
        }
    }
}

void MainCameraController::adjustSpace() {
    // Each finished stage feeds the present width back in, and a new bomb does not restore it;
    // only startGame() puts it back to 20.
    theSpaceWithin = scoring::narrowedSpace(theSpaceWithin);
}

// Must follow every change to the cable count or the bonuses. The record rises live: with a record
// of 5000, a score of 6000 makes both labels read 6000.
void MainCameraController::adjustScore() {
    int s = scoring::score(totalCables, precisionBonus, timeBonus);
    setText(currentScoreText, std::to_string(s));
    if (s > currentHS)
        currentHS = s;
    setText(highScoreText, std::to_string(currentHS));
}

void MainCameraController::updateBombInfo() {
    // The second number is the stage's cable count, so "BOMB 2-3" is the second bomb with three
    // cables.
    setText(bombInfo, "BOMB " + std::to_string(currentBomb) + "-" + std::to_string(noOfCables));
}

void MainCameraController::adjustAudioButton() {
    if (audioOn) {
        play(titleMusic);
        // The picture shows what a press will do, not the present setting: with sound on, the
        // button carries the "off" texture.
        if (audioRAWImage)
            audioRAWImage->texture = audioOffTex;
    } else {
        stop(titleMusic);
        if (audioRAWImage)
            audioRAWImage->texture = audioOnTex;
    }
}

void MainCameraController::toggleAudio() {
    if (!quorvel::engine::AudioOutput::Available()) {
        if (titleNotice)
            titleNotice->show(NO_SOUND_NOTICE);
        // Leaves before the switch is flipped, so on a machine without sound the stored choice is
        // not overwritten.
        return;
    }
    audioOn = !audioOn;
    adjustAudioButton();
    quorvel::engine::FilePrefs& prefs = quorvel::engine::FilePrefs::Instance();
    prefs.SetBool(AUDIO_ON, audioOn);
    prefs.Flush();
}

void MainCameraController::showScoreBoard() {
    ServiceHookup& service = ServiceHookup::current();
    if (!service.online()) {
        if (titleNotice)
            titleNotice->show(OFFLINE_NOTICE);
        return;
    }
    service.openLeaderboards();
}

void MainCameraController::nickNameChange() {
    // OK and Cancel there both load the game scene again, and its Start() then logs in under the
    // stored name.
    quorvel::engine::SceneManager::LoadScene(SCENE_NICKNAME);
}

}  // namespace defusal
