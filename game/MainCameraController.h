// The game flow of the game scene, on its main camera: the title, a game of
// bombs, stages and cables, the explosion and the result board; the score
// and the stored preferences; the camera's sway, the music and the ticking.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "game/GameHooks.h"
#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Math.h"
#include "quorvel/engine/core/ParticleEffect.h"
#include "quorvel/engine/core/RawImage.h"
#include "quorvel/engine/core/SoundSource.h"
#include "quorvel/engine/core/TextLabel.h"

namespace defusal {

class CableController;
class DynamiteController;
class GameEvents;
class PinzaController;
class TimedNotice;

class MainCameraController : public quorvel::engine::Component {
public:
    quorvel::engine::Vector3 camZeroPosition;
    float alpha = 0, beta = 0, gamma = 0;
    // Sway amplitudes (world units) and phase steps (radians per physics step).
    float alphaAmp = 0, betaAmp = 0, gammaAmp = 0;
    float alphaStep = 0, betaStep = 0, gammaStep = 0;
    bool audioOn = false;
    /// The stored nickname, "" when none; kept for the process.
    static inline std::string nickName;
    /// The service client has been started in this process.
    static inline bool quorvelInitialized = false;
    std::string audioOnTex, audioOffTex;
    quorvel::engine::RawImage* audioRAWImage = nullptr;
    quorvel::engine::GameObject* changeNickButton = nullptr;
    quorvel::engine::GameObject* scoreBoardButton = nullptr;
    quorvel::engine::GameObject* toggleAudioButton = nullptr;
    quorvel::engine::GameObject* scoreGroup = nullptr;
    quorvel::engine::TextLabel* deviceIDText = nullptr;
    /// Says on the title why a button cannot do its job (the leaderboard
    /// offline, sound without a device).
    TimedNotice* titleNotice = nullptr;
    /// Board panel behind the result lines, so they read through the flash.
    quorvel::engine::GameObject* resultPanel = nullptr;
    quorvel::engine::TextLabel* highScoreText = nullptr;
    quorvel::engine::TextLabel* currentScoreText = nullptr;
    quorvel::engine::GameObject* pinzaFerma = nullptr;
    quorvel::engine::GameObject* note = nullptr;
    quorvel::engine::GameObject* title = nullptr;
    quorvel::engine::GameObject* dynamite = nullptr;
    quorvel::engine::GameObject* pinza = nullptr;
    std::array<quorvel::engine::GameObject*, 6> cable{};
    quorvel::engine::ParticleEffect* explosion = nullptr;
    int currentHS = 0;
    int currentBomb = 1;
    int totalCables = 0;
    int currentCable = 0;
    int noOfCables = 0;
    float theSpaceWithin = 7;
    float cutPosition = 0;
    float defusingTime = 50;
    quorvel::engine::SoundSource* explosionSound = nullptr;
    quorvel::engine::SoundSource* music = nullptr;
    quorvel::engine::SoundSource* titleMusic = nullptr;
    quorvel::engine::SoundSource* tickTock = nullptr;
    quorvel::engine::TextLabel* bombInfo = nullptr;
    quorvel::engine::TextLabel* scoreInfo = nullptr;
    quorvel::engine::TextLabel* scoreLineA = nullptr;
    quorvel::engine::TextLabel* scoreLineB = nullptr;
    quorvel::engine::TextLabel* scoreLineC = nullptr;
    quorvel::engine::TextLabel* scoreLineD = nullptr;
    quorvel::engine::TextLabel* scoreValueA = nullptr;
    quorvel::engine::TextLabel* scoreValueB = nullptr;
    quorvel::engine::TextLabel* scoreValueC = nullptr;
    quorvel::engine::TextLabel* scoreValueD = nullptr;
    quorvel::engine::TextLabel* tapToPlay = nullptr;
    quorvel::engine::TextLabel* tapToContinue = nullptr;
    int precisionBonus = 0;
    int timeBonus = 0;
    bool mouseClick = false;
    /// 0 title, 1 playing, 2 exploding, 3 result board.
    int state = 0;

    /// The seed and listener of the driver that registered the scenes.
    GameHooks hooks;

    /// What the leaderboard button says when there is no service to show it.
    static constexpr const char* OFFLINE_NOTICE =
        "OFFLINE: the leaderboard needs the online service";
    /// What the sound button says on a machine with nothing to play sound on.
    static constexpr const char* NO_SOUND_NOTICE = "NO SOUND: no sound device was found";

    /// The game flow controller on the scene's main camera; null when none.
    static MainCameraController* find();

    void generateClick() { mouseClick = true; }
    void toggleAudio();
    void adjustAudioButton();
    void showScoreBoard();
    void nickNameChange();
    void cutCurrentCable(float zPos);
    void nextCable();
    void doExplode();
    void hideGameObjects();
    void showHideCables();
    void resetCables();
    void adjustSpace();
    void adjustScore();
    void updateBombInfo();
    /// Seconds left on the bomb's timer (0 without a bomb).
    float timeLeft() const;

    void Start() override;
    void Update() override;
    void FixedUpdate() override;

private:
    void setState(int s);
    void startGame();
    void endExplosion();
    void backToTitle();
    void enforceTitleLook();
    void fillResultBoard();
    void loadHighScore();
    void creditTimeBonus();
    void stageStarted();
    void restartTimer();
    void sway();
    void showBoardLines(bool shown);
    DynamiteController* bomb() const;
    PinzaController* pliers() const;
    CableController* cableAt(int i) const;
};

}  // namespace defusal
