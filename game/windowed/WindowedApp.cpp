// The windowed driver: open the window, start at the title scene, then
// frames with the measured frame time until the player closes the window.
#include "game/windowed/WindowedApp.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "engine/core/App.h"
#include "engine/core/Loop.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/media/MediaBackend.h"
#include "engine/store/FilePrefs.h"
#include "game/GameScenes.h"
#include "game/MainCameraController.h"
#include "game/QuorvelServiceHookup.h"
#if __has_include("engine/web/ChromiumWebView.h")
#include "engine/web/ChromiumWebView.h"
#define DEFUSAL_HAVE_BROWSER 1
#endif

namespace defusal {

bool WindowedOptions::parse(const std::vector<std::string>& args, WindowedOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return false;
        } else if (a == "--nickname") {
            if (!value(v)) return false;
            o.nickname = v;
        } else if (a == "--seed" || a == "--width" || a == "--height") {
            if (!value(v)) return false;
            try {
                size_t used = 0;
                unsigned long n = std::stoul(v, &used);
                if (used != v.size()) throw std::invalid_argument(v);
                if (a == "--seed") o.seed = static_cast<unsigned>(n);
                else if (a == "--width") o.width = static_cast<int>(n);
                else o.height = static_cast<int>(n);
            } catch (const std::exception&) {
                error = a + " takes a whole number, not " + v;
                return false;
            }
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--offline") {
            o.offline = true;
        } else if (a == "--no-vsync") {
            o.vsync = false;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (o.width < 320 || o.height < 200) {
        error = "the window must be at least 320x200";
        return false;
    }
    return true;
}

std::string WindowedOptions::usage(const std::string& program) {
    return "Usage: " + program + " [options]       the game in a window\n"
           "       " + program + " --headless ...  the game without a window (see --headless --help)\n\n"
           "Options:\n"
           "  --data-dir DIR     keep preferences and saves in DIR\n"
           "  --nickname NAME    store NAME as the nickname before the start\n"
           "  --seed N           use N as the random seed of every game\n"
           "  --width W, --height H   window size (default 1280x720)\n"
           "  --fullscreen       fill the screen\n"
           "  --offline          play without the online service (no login, no leaderboard)\n"
           "  --no-vsync         do not wait for the display between frames\n"
           "Keys: Space or a click taps; the window can be resized.\n";
}

}  // namespace defusal

int RunWindowed(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string program = argc > 0 ? argv[0] : "defusal";
    defusal::WindowedOptions options;
    std::string error;
    if (!defusal::WindowedOptions::parse(args, options, error)) {
        std::cerr << program << ": " << error << "\n\n" << defusal::WindowedOptions::usage(program);
        return 2;
    }
    if (options.help) {
        std::cout << defusal::WindowedOptions::usage(program);
        return 0;
    }
    if (!options.dataDir.empty()) engine::Settings::Set("data_dir", options.dataDir);

    engine::media::MediaOptions mo;
    mo.width = options.width;
    mo.height = options.height;
    mo.vsync = options.vsync;
    mo.fullscreen = options.fullscreen;
    auto* media = engine::media::MediaBackend::Open(mo);
    if (!media) {
        std::cerr << program << ": no window could be opened (no display or no OpenGL 3.3); "
                  << "run " << program << " --headless to play without one\n";
        return 1;
    }
#ifdef DEFUSAL_HAVE_BROWSER
    if (!options.offline) {
        engine::ChromiumWebView::InstallAsFactory();
        defusal::ServiceHookup::install(std::make_unique<defusal::QuorvelServiceHookup>());
    }
#endif
    defusal::registerGameScenes();
    engine::FilePrefs& prefs = engine::FilePrefs::Instance();
    prefs.SetScrambling(true);
    if (options.nickname) {
        prefs.SetString("NickName", *options.nickname);
        prefs.Flush();
    }
    defusal::MainCameraController::fixedSeed = options.seed;
    engine::SceneManager::LoadSceneNow(defusal::SCENE_TITLE);

    using Steady = std::chrono::steady_clock;
    const auto frameBudget = std::chrono::microseconds(16667);
    double last = engine::Time::GetClock().Seconds();
    while (media->PumpEvents()) {
        auto started = Steady::now();
        double now = engine::Time::GetClock().Seconds();
        engine::Loop::Frame(static_cast<float>(now - last));
        last = now;
        // Where the display does not pace the frames, keep to 60 of them a second.
        if (!media->vsyncActive()) {
            auto spent = Steady::now() - started;
            if (spent < frameBudget) std::this_thread::sleep_for(frameBudget - spent);
        }
    }
    engine::App::Quit();
    engine::media::MediaBackend::Close();
    return 0;
}
