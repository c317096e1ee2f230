// Drives the defusal scenes through the engine loop on a manual clock:
// scene loads, taps, and a record of the calls the game makes to the
// service hookup.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/CableController.h"
#include "game/DynamiteController.h"
#include "game/GameScenes.h"
#include "game/HeadlessBot.h"
#include "game/MainCameraController.h"
#include "game/PinzaController.h"
#include "game/ServiceHookup.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/store/FilePrefs.h"
#include "tests/support/EngineTest.h"

namespace gametest {

/// Keeps every hookup call as one line ("login Ann", "report 1200", ...).
class RecordingHookup : public defusal::ServiceHookup {
public:
    explicit RecordingHookup(std::shared_ptr<std::vector<std::string>> calls)
        : m_Calls(std::move(calls)) {}
    void startClient() override { m_Calls->push_back("start"); }
    void authorizeAsGuest(const std::string& n) override { m_Calls->push_back("login " + n); }
    void reportHighScore(int s) override { m_Calls->push_back("report " + std::to_string(s)); }
    void openLeaderboards() override { m_Calls->push_back("leaderboards"); }
    void setDisplayName(const std::string& n) override { m_Calls->push_back("rename " + n); }

private:
    std::shared_ptr<std::vector<std::string>> m_Calls;
};

class GameTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        defusal::registerGameScenes({1234, nullptr});
        defusal::ServiceHookup::install(std::make_unique<RecordingHookup>(calls));
    }

    quorvel::engine::FilePrefs& prefs() { return quorvel::engine::FilePrefs::Instance(); }

    /// Stores a nickname (and a high score) as an earlier session would have.
    void storeProfile(const std::string& nick, int highScore = -1) {
        prefs().SetScrambling(true);
        if (!nick.empty())
            prefs().SetString("NickName", nick);
        if (highScore >= 0)
            prefs().SetInt("HighScore", highScore);
        prefs().Flush();
    }

    /// Loads the game scene and runs its first frame.
    defusal::MainCameraController* openGame(float dt = 0.02f) {
        quorvel::engine::SceneManager::LoadSceneNow(defusal::SCENE_GAME);
        RunFrames(1, dt);
        return game();
    }

    defusal::MainCameraController* game() { return defusal::MainCameraController::find(); }
    defusal::PinzaController* pliers() {
        return game()->pinza->GetComponent<defusal::PinzaController>();
    }
    defusal::DynamiteController* bomb() {
        return game()->dynamite->GetComponent<defusal::DynamiteController>();
    }
    defusal::CableController* cable(int i) {
        return game()->cable[i]->GetComponent<defusal::CableController>();
    }

    /// Frames of exactly one physics step each.
    void RunSteps(int n) { RunFrames(n, 0.02f); }

    /// A tap in the middle of the screen, read by the next frame.
    void tapFrame(float dt = 0.02f) {
        defusal::HeadlessBot::tapScreen();
        RunFrames(1, dt);
    }

    /// Starts a game from the title and stops the slide, so that the pliers
    /// stay at z 0 until the test moves them.
    void startStillGame() {
        tapFrame();
        ASSERT_EQ(game()->state, 1);
        pliers()->pliersTStep = 0;
        pliers()->pliersT = 0;
        RunSteps(1);
    }

    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
};

}  // namespace gametest
