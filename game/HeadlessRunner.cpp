// The headless session. Game time only moves with the frames, so a run with
// a seed is the same run every time, at any speed of the machine.
#include "game/HeadlessRunner.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "game/GameScenes.h"
#include "game/HeadlessBot.h"
#include "game/MainCameraController.h"
#include "game/OptionChecks.h"
#include "game/PrefKeys.h"
#include "game/QuorvelServiceHookup.h"
#include "game/Scoring.h"
#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Clock.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/store/FilePrefs.h"
#include "quorvel/engine/web/ChromiumWebView.h"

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
    l.decimal("t", quorvel::engine::Time::time(), 3);
    l.text("event", event);
    return l;
}
}  // namespace

HeadlessRunner::HeadlessRunner(HeadlessOptions options, std::ostream& out)
    : m_Options(std::move(options)), m_Out(out) {}

HeadlessRunner::~HeadlessRunner() {
    detach();
}

// A game scene that outlives the run must not call back into a runner that is gone.
void HeadlessRunner::detach() {
    if (activeRunner() == this)
        activeRunner() = nullptr;
    if (MainCameraController* game = MainCameraController::find();
        game && game->hooks.events == this)
        game->hooks.events = nullptr;
    if (m_Registered) {
        registerGameScenes();
        m_Registered = false;
    }
}

// Each line goes out whole and at once: a reader on a pipe sees it as it
// happens, and a run killed mid-way loses no line it had written.
void HeadlessRunner::write(const std::string& line) {
    m_Out << line << '\n';
    m_Out.flush();
}

void HeadlessRunner::onSceneLoaded(const std::string& name) {
    write(stamped("scene").text("scene", name).str());
}

void HeadlessRunner::onStateChanged(MainCameraController& game) {
    write(stamped("state").number("state", game.state).str());
    if (game.state == 3)
        ++m_Games;
}

void HeadlessRunner::onStageStarted(MainCameraController& game) {
    write(stamped("stage")
              .number("bomb", game.currentBomb)
              .number("stage", game.noOfCables)
              .number("stageCables", game.noOfCables)
              .decimal("timer", game.timeLeft(), 3)
              .number("timeBonus", game.timeBonus)
              .str());
}

void HeadlessRunner::onCut(MainCameraController& game, float z) {
    write(stamped("cut")
              .number("bomb", game.currentBomb)
              .number("stage", game.noOfCables)
              .number("stageCables", game.noOfCables)
              .number("cable", game.currentCable + 1)
              .number("cables", game.totalCables + 1)
              .decimal("z", z, 4)
              .number("precision", game.precisionBonus)
              .decimal("timeLeft", game.timeLeft(), 3)
              .str());
}

void HeadlessRunner::onBoard(MainCameraController& game) {
    write(
        stamped("board")
            .number("cables", game.totalCables)
            .number("precision", game.precisionBonus)
            .number("time", game.timeBonus)
            .number("total", scoring::score(game.totalCables, game.precisionBonus, game.timeBonus))
            .str());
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
    const std::string& scene = quorvel::engine::SceneManager::ActiveSceneName();
    if (scene == SCENE_NICKNAME)
        return true;
    if (scene != SCENE_GAME)
        return false;
    MainCameraController* game = MainCameraController::find();
    return game && game->state == 0;
}

HeadlessSummary HeadlessRunner::run() {
    if (!m_Options.dataDir.empty())
        quorvel::engine::Settings::Set("data_dir", m_Options.dataDir);
    if (m_Options.online) {
        // A real browser and a real server live in real time.
        quorvel::engine::Time::SetClock(std::make_shared<quorvel::engine::SystemClock>());
        quorvel::engine::ChromiumWebView::InstallAsFactory();
        ServiceHookup::install(std::make_unique<QuorvelServiceHookup>());
    } else {
        // A manual clock that starts at the real wall time: the clock-derived
        // seed still varies from run to run, but frames cost no waiting.
        m_Clock = std::make_shared<quorvel::engine::ManualClock>(std::chrono::system_clock::now());
        quorvel::engine::Time::SetClock(m_Clock);
    }

    activeRunner() = this;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        quorvel::engine::SceneManager::OnSceneLoaded([](const std::string& name) {
            if (HeadlessRunner* r = activeRunner())
                r->onSceneLoaded(name);
        });
    }
    registerGameScenes({m_Options.seed, this});
    m_Registered = true;

    quorvel::engine::FilePrefs& prefs = quorvel::engine::FilePrefs::Instance();
    prefs.SetScrambling(true);
    if (m_Options.nickname) {
        prefs.SetString(prefkeys::NICK_NAME, *m_Options.nickname);
        prefs.Flush();
    }

    uint32_t botSeed =
        m_Options.seed
            ? *m_Options.seed
            : static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    if (!m_Options.taps)
        m_Bot = std::make_unique<HeadlessBot>(m_Options.bot, botSeed,
                                              m_Options.nickname.value_or("HeadlessBot"));

    quorvel::engine::SceneManager::LoadSceneNow(SCENE_TITLE);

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
        quorvel::engine::Loop::Frame(dt);
        elapsed += dt;
        ++frames;
    }

    HeadlessSummary summary;
    summary.games = m_Games;
    MainCameraController* game = MainCameraController::find();
    summary.highScore = game ? game->currentHS : prefs.GetInt(prefkeys::HIGH_SCORE);
    summary.gameSeconds = elapsed;
    summary.frames = frames;
    write(Line()
              .text("event", "summary")
              .number("games", summary.games)
              .number("highScore", summary.highScore)
              .str());
    detach();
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
    // Found out before anything plays, not after a game whose best score
    // could not be kept.
    if (!options.dataDir.empty()) {
        if (std::string unusable = options::checkDataDirUsable(options.dataDir);
            !unusable.empty()) {
            std::cerr << program << ": " << unusable << "\n";
            return 2;
        }
    }
    HeadlessRunner runner(options, std::cout);
    runner.run();
    // The end of a run is the app's quit: stores commit and the client saves
    // what is still waiting, as the window build does when it closes.
    quorvel::engine::App::Quit();
    return 0;
}

}  // namespace defusal
