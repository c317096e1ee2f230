// The perfect bot plans with the pliers' own slide function and the loop's
// step count, so the z it aims at is the z the pliers will have when the
// tap is read.
#include "game/HeadlessBot.h"

#include <cmath>

#include "game/GameScenes.h"
#include "game/IDSelectionCamera.h"
#include "game/MainCameraController.h"
#include "game/NicknameRule.h"
#include "game/PinzaController.h"
#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Input.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/Screen.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/core/World.h"

namespace defusal {

HeadlessBot::HeadlessBot(BotKind kind, uint32_t seed, std::string nickname)
    : m_Kind(kind), m_Rng(seed), m_Nickname(std::move(nickname)) {}

void HeadlessBot::tap(float x, float y) {
    quorvel::engine::Input::PointerDown(x, y);
    quorvel::engine::Input::PointerUp(x, y);
}

void HeadlessBot::tapScreen() {
    tap(static_cast<float>(quorvel::engine::Screen::width()) / 2,
        static_cast<float>(quorvel::engine::Screen::height()) / 2);
}

void HeadlessBot::beforeFrame(float dt) {
    const std::string& scene = quorvel::engine::SceneManager::ActiveSceneName();
    if (scene == SCENE_NICKNAME) {
        onNicknameScene();
    } else if (scene == SCENE_GAME) {
        onGameScene(dt);
    }
}

void HeadlessBot::onNicknameScene() {
    auto* screen = quorvel::engine::World::Get().FindComponent<IDSelectionCamera>();
    if (!screen || !screen->nickInputField)
        return;
    quorvel::engine::InputField* field = screen->nickInputField;
    if (!field->focused())
        return;  // the scene has not started yet
    if (acceptableNickname(field->text)) {
        if (quorvel::engine::GameObject* ok = quorvel::engine::GameObject::Find("OKButton")) {
            quorvel::engine::Rect r = ok->GetComponent<quorvel::engine::Button>()->layout.ScreenRect();
            tap(r.x + r.width / 2, r.y + r.height / 2);
        }
        return;
    }
    // Type once per scene: a field that is still short after that is left alone.
    if (!m_TypedInto.expired() && m_TypedInto.lock() == field->LifeToken().lock())
        return;
    m_TypedInto = field->LifeToken();
    quorvel::engine::Input::TextInput(m_Nickname);
}

// A controller whose object is being destroyed (a scene load at the end of
// this frame) is let go, as the look-up would.
MainCameraController* HeadlessBot::game() {
    if (!m_Game || m_GameLife.expired() || m_Game->gameObject().IsDestroyed() ||
        !m_Game->gameObject().activeInHierarchy()) {
        m_Game = MainCameraController::find();
        m_GameLife = m_Game ? m_Game->LifeToken() : std::weak_ptr<void>();
    }
    return m_Game;
}

PinzaController* HeadlessBot::pliers(MainCameraController& game) {
    if (!game.pinza)
        return nullptr;
    if (!m_Pliers || m_PliersLife.expired() || &m_Pliers->gameObject() != game.pinza) {
        m_Pliers = game.pinza->GetComponent<PinzaController>();
        m_PliersLife = m_Pliers ? m_Pliers->LifeToken() : std::weak_ptr<void>();
    }
    return m_Pliers;
}

void HeadlessBot::onGameScene(float dt) {
    MainCameraController* game = this->game();
    if (!game)
        return;
    if (game->state != m_LastState) {
        m_LastState = game->state;
        if (m_Kind == BotKind::Random) {
            m_WaitLeft = std::uniform_real_distribution<float>(0.2f, 2.0f)(m_Rng);
        } else {
            m_WaitLeft = 0.6f;
        }
    }
    if (game->state == 0 || game->state == 3) {
        m_WaitLeft -= dt;
        if (m_WaitLeft <= 0) {
            tapScreen();
            m_WaitLeft = 1.0f;  // once more a second later, should the tap have been lost
        }
        return;
    }
    if (game->state != 1)
        return;
    PinzaController* pliers = this->pliers(*game);
    if (!pliers || !game->pinza->activeInHierarchy() || pliers->state != 0)
        return;
    if (m_Kind == BotKind::Perfect) {
        if (perfectMoment(*game, *pliers, dt))
            tapScreen();
    } else if (m_Kind == BotKind::Random) {
        if (std::uniform_real_distribution<float>(0, 1)(m_Rng) < dt / 1.2f)
            tapScreen();
    }
}

// Tap now when the z that the pliers will have once this frame's steps have
// run is inside the zone and no farther from the centre than the z one step
// before or one step after it: the closest z of this pass.
bool HeadlessBot::perfectMoment(const MainCameraController& game, const PinzaController& pliers,
                                float dt) const {
    int n = quorvel::engine::Time::FixedStepsAhead(dt, 1);
    float t = pliers.pliersT;
    // The phase one step back; the slide is periodic, so a phase below 0 is fine.
    float before = t - pliers.pliersTStep;
    for (int k = 0; k < n; ++k) {
        before = t;
        t = pliers.nextPhase(t);
    }
    float z = n > 0 ? pliers.slideZ(t) : pliers.transform().position().z;
    float c = game.cutPosition;
    float h = game.theSpaceWithin * 0.5f;
    if (!(c - h <= z && z <= c + h))
        return false;
    float e = std::fabs(z - c);
    float eBefore = std::fabs(pliers.slideZ(before) - c);
    float eAfter = std::fabs(pliers.slideZ(pliers.nextPhase(t)) - c);
    return e <= eBefore && e <= eAfter;
}

}  // namespace defusal
