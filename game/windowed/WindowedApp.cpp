// The windowed driver: open the window, start at the title scene, then
// frames with the measured frame time until the player closes the window.
#include "game/windowed/WindowedApp.h"

#include <iostream>

#include "game/GameScenes.h"
#include "game/OptionChecks.h"
#include "game/PrefKeys.h"
#include "game/QuorvelServiceHookup.h"
#include "game/WindowedOptions.h"
#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/FramePacer.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/media/MediaBackend.h"
#include "quorvel/engine/store/FilePrefs.h"
#if __has_include("quorvel/engine/web/ChromiumWebView.h")
#include "quorvel/engine/web/ChromiumWebView.h"
#define DEFUSAL_HAVE_BROWSER 1
#endif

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
    if (!options.dataDir.empty()) {
        // Found out now, not after a game whose best score could not be kept.
        if (std::string unusable = defusal::options::checkDataDirUsable(options.dataDir);
            !unusable.empty()) {
            std::cerr << program << ": " << unusable << "\n";
            return 2;
        }
        quorvel::engine::Settings::Set("data_dir", options.dataDir);
    }

    quorvel::engine::media::MediaOptions mo;
    mo.width = options.width;
    mo.height = options.height;
    mo.vsync = options.vsync;
    mo.fullscreen = options.fullscreen;
    auto* media = quorvel::engine::media::MediaBackend::Open(mo);
    if (!media) {
        std::cerr << program << ": no window could be opened (no display or no OpenGL 3.3); "
                  << "run " << program << " --headless to play without one\n";
        return 1;
    }
#ifdef DEFUSAL_HAVE_BROWSER
    if (!options.offline) {
        quorvel::engine::ChromiumWebView::InstallAsFactory();
        defusal::ServiceHookup::install(std::make_unique<defusal::QuorvelServiceHookup>());
    }
#endif
    defusal::registerGameScenes({options.seed, nullptr});
    quorvel::engine::FilePrefs& prefs = quorvel::engine::FilePrefs::Instance();
    prefs.SetScrambling(true);
    if (options.nickname) {
        prefs.SetString(defusal::prefkeys::NICK_NAME, *options.nickname);
        prefs.Flush();
    }
    quorvel::engine::SceneManager::LoadSceneNow(defusal::SCENE_TITLE);

    // Paced to the display even with vsync asked for: a driver that takes the
    // swap interval and does not wait would otherwise draw an idle title as
    // fast as the machine goes.
    quorvel::engine::FramePacer pacer(media->refreshRate());
    double last = quorvel::engine::Time::GetClock().Seconds();
    while (media->PumpEvents()) {
        double now = quorvel::engine::Time::GetClock().Seconds();
        quorvel::engine::Loop::Frame(static_cast<float>(now - last));
        last = now;
        pacer.EndFrame();
    }
    quorvel::engine::App::Quit();
    quorvel::engine::media::MediaBackend::Close();
    return 0;
}
