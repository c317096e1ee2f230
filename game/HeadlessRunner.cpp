// The headless session. Game time only moves with the frames, so a run with
// a seed is the same run every time, at any speed of the machine.
#include "game/HeadlessRunner.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <thread>
#include <nlohmann/json.hpp>

#include "engine/core/Clock.h"
#include "engine/core/Loop.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/store/FilePrefs.h"
#include "engine/web/ChromiumWebView.h"
#include "game/GameScenes.h"
#include "game/HeadlessBot.h"
#include "game/MainCameraController.h"
#include "game/QuorvelServiceHookup.h"
#include "game/Scoring.h"

namespace defusal {

namespace {
// A run with no end of its own stops after a day of game time.
constexpr double LONGEST_RUN = 24 * 3600;

HeadlessRunner*& activeRunner() {
    static HeadlessRunner* r = nullptr;
    return r;
}

// One output line, built by hand so that times and positions print with a
// fixed number of decimals and no binary noise.
class Line {
public:
    Line& number(const char* key, long v) { return raw(key, std::to_string(v)); }
    Line& decimal(const char* key, double v, int decimals) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        std::string s = buf;
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0')
                s.pop_back();
            if (s.back() == '.')
                s.pop_back();
        }
        if (s == "-0")
            s = "0";
        return raw(key, s);
    }
    Line& text(const char* key, const std::string& v) { return raw(key, nlohmann::json(v).dump()); }
    std::string str() const { return "{" + m_Body + "}"; }

private:
    Line& raw(const char* key, const std::string& value) {
        if (!m_Body.empty())
            m_Body += ',';
        m_Body += nlohmann::json(key).dump() + ":" + value;
        return *this;
    }
    std::string m_Body;
};

Line stamped(const char* event) {
    Line l;
    l.decimal("t", engine::Time::time(), 3);
    l.text("event", event);
    return l;
}
}  // namespace

HeadlessRunner::HeadlessRunner(HeadlessOptions options, std::ostream& out)
    : m_Options(std::move(options)), m_Out(out) {}

HeadlessRunner::~HeadlessRunner() {
    if (activeRunner() == this)
        activeRunner() = nullptr;
    if (MainCameraController::events == this)
        MainCameraController::events = nullptr;
}

void HeadlessRunner::onSceneLoaded(const std::string& name) {
    m_Out << stamped("scene").text("scene", name).str() << '\n';
}

void HeadlessRunner::onStateChanged(MainCameraController& game) {
    m_Out << stamped("state").number("state", game.state).str() << '\n';
    if (game.state == 3)
        ++m_Games;
}

void HeadlessRunner::onCut(MainCameraController& game, float z) {
    m_Out << stamped("cut")
                 .number("bomb", game.currentBomb)
                 .number("cables", game.totalCables + 1)
                 .decimal("z", z, 4)
                 .number("precision", game.precisionBonus)
                 .str()
          << '\n';
}

void HeadlessRunner::onBoard(MainCameraController& game) {
    m_Out << stamped("board")
                 .number("cables", game.totalCables)
                 .number("precision", game.precisionBonus)
                 .number("time", game.timeBonus)
                 .number("total",
                         scoring::score(game.totalCables, game.precisionBonus, game.timeBonus))
                 .str()
          << '\n';
}

void HeadlessRunner::queueTaps(double frameEnd) {
    if (!m_Options.taps)
        return;
    const std::vector<double>& taps = *m_Options.taps;
    bool any = false;
    while (m_NextTap < taps.size() && taps[m_NextTap] <= frameEnd + 1e-9) {
        any = true;
        ++m_NextTap;
    }
    if (any)
        HeadlessBot::tapScreen();
}

// With scripted taps used up, a game that waits for a tap (or a nickname)
// would wait for ever.
bool HeadlessRunner::waitingForever() const {
    if (!m_Options.taps || m_NextTap < m_Options.taps->size())
        return false;
    const std::string& scene = engine::SceneManager::ActiveSceneName();
    if (scene == SCENE_NICKNAME)
        return true;
    if (scene != SCENE_GAME)
        return false;
    MainCameraController* game = MainCameraController::find();
    return game && game->state == 0;
}

HeadlessSummary HeadlessRunner::run() {
    if (!m_Options.dataDir.empty())
        engine::Settings::Set("data_dir", m_Options.dataDir);
    if (m_Options.online) {
        // A real browser and a real server live in real time.
        engine::Time::SetClock(std::make_shared<engine::SystemClock>());
        engine::ChromiumWebView::InstallAsFactory();
        ServiceHookup::install(std::make_unique<QuorvelServiceHookup>());
    } else {
        // A manual clock that starts at the real wall time: the clock-derived
        // seed still varies from run to run, but frames cost no waiting.
        m_Clock = std::make_shared<engine::ManualClock>(std::chrono::system_clock::now());
        engine::Time::SetClock(m_Clock);
    }

    MainCameraController::fixedSeed = m_Options.seed;
    MainCameraController::events = this;
    activeRunner() = this;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        engine::SceneManager::OnSceneLoaded([](const std::string& name) {
            if (HeadlessRunner* r = activeRunner())
                r->onSceneLoaded(name);
        });
    }
    registerGameScenes();

    engine::FilePrefs& prefs = engine::FilePrefs::Instance();
    prefs.SetScrambling(true);
    if (m_Options.nickname) {
        prefs.SetString("NickName", *m_Options.nickname);
        prefs.Flush();
    }

    uint32_t botSeed =
        m_Options.seed
            ? *m_Options.seed
            : static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    if (!m_Options.taps)
        m_Bot = std::make_unique<HeadlessBot>(m_Options.bot, botSeed,
                                              m_Options.nickname.value_or("HeadlessBot"));

    engine::SceneManager::LoadSceneNow(SCENE_TITLE);

    const float dt = static_cast<float>(1.0 / m_Options.fps);
    const auto pacedStart = std::chrono::steady_clock::now();
    double elapsed = 0;
    long frames = 0;
    while (true) {
        if (m_Options.seconds) {
            if (elapsed + 1e-9 >= *m_Options.seconds)
                break;
        } else if (m_Games > 0 || elapsed >= LONGEST_RUN || waitingForever()) {
            break;
        }
        if (m_Bot)
            m_Bot->beforeFrame(dt);
        queueTaps(elapsed + dt);
        if (m_Clock) {
            m_Clock->Advance(dt);
        } else {
            std::this_thread::sleep_until(pacedStart + std::chrono::duration<double>(elapsed + dt));
        }
        engine::Loop::Frame(dt);
        elapsed += dt;
        ++frames;
    }

    HeadlessSummary summary;
    summary.games = m_Games;
    MainCameraController* game = MainCameraController::find();
    summary.highScore = game ? game->currentHS : prefs.GetInt("HighScore");
    summary.gameSeconds = elapsed;
    summary.frames = frames;
    m_Out << Line()
                 .text("event", "summary")
                 .number("games", summary.games)
                 .number("highScore", summary.highScore)
                 .str()
          << '\n';
    m_Out.flush();
    MainCameraController::events = nullptr;
    activeRunner() = nullptr;
    return summary;
}

int HeadlessRunner::main(const std::vector<std::string>& args, const std::string& program) {
    HeadlessOptions options;
    std::string error;
    if (!HeadlessOptions::parse(args, options, error)) {
        std::cerr << program << ": " << error << "\n\n" << HeadlessOptions::usage(program);
        return 2;
    }
    if (options.help) {
        std::cout << HeadlessOptions::usage(program);
        return 0;
    }
    HeadlessRunner runner(options, std::cout);
    runner.run();
    return 0;
}

}  // namespace defusal
