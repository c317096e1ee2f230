// A player for headless runs: taps the title and the result board, enters a
// nickname when asked, and during play either never cuts (none), cuts where
// the pliers come closest to the zone centre (perfect) or taps at random.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "game/HeadlessOptions.h"

namespace defusal {

class MainCameraController;
class PinzaController;

class HeadlessBot {
public:
    HeadlessBot(BotKind kind, uint32_t seed, std::string nickname);

    /// Looks at the game before a frame of `dt` seconds and queues the
    /// input that this frame should get.
    void beforeFrame(float dt);

    /// A tap (press and release) at a screen point, delivered with the next frame.
    static void tap(float x, float y);
    /// A tap in the middle of the screen.
    static void tapScreen();

private:
    void onNicknameScene();
    void onGameScene(float dt);
    bool perfectMoment(const MainCameraController& game, const PinzaController& pliers,
                       float dt) const;
    // The game scene's controller and its pliers, held while that scene
    // lives: the bot looks at them every frame.
    MainCameraController* game();
    PinzaController* pliers(MainCameraController& game);

    BotKind m_Kind;
    std::mt19937 m_Rng;
    std::string m_Nickname;
    int m_LastState = -1;
    float m_WaitLeft = 0;
    std::weak_ptr<void> m_TypedInto;
    MainCameraController* m_Game = nullptr;
    std::weak_ptr<void> m_GameLife;
    PinzaController* m_Pliers = nullptr;
    std::weak_ptr<void> m_PliersLife;
};

}  // namespace defusal
