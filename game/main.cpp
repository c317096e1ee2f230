// The defusal app: the headless runner with --headless, the window otherwise
// (when this build has window support).
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "game/HeadlessOptions.h"
#include "game/HeadlessRunner.h"
#include "quorvel/engine/core/App.h"
#include "quorvel/engine/device/HouseAdvertClient.h"
#if defined(QV_HAVE_MEDIA) && __has_include("game/windowed/WindowedApp.h")
#include "game/windowed/WindowedApp.h"
// Both tests must hold, the build flag and the header's presence. Otherwise main never names
// RunWindowed, and the program links without it.
#define DEFUSAL_WINDOWED 1
#endif

int main(int argc, char** argv) {
    // The game's folder, keyring entries and device id keep the name they
    // always had, whatever the program file is called.
    quorvel::engine::App::SetName("defusal");
    // The desktop's advert network is our own house advert.
    quorvel::engine::AdvertClient::Install(std::make_unique<quorvel::engine::HouseAdvertClient>());
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string program = argc > 0 ? argv[0] : "defusal";
    bool headless = false, help = false;
    for (const std::string& a : args) {
        headless = headless || a == "--headless";
        help = help || a == "--help" || a == "-h";
    }
    if (headless) return defusal::HeadlessRunner::main(args, program);
#ifdef DEFUSAL_WINDOWED
    return RunWindowed(argc, argv);
#else
    if (help) {
        std::cout << "Usage: " << program << " [--headless [options]]\n"
                  << "Without --headless the game opens its window; this build has no window support.\n\n"
                  << defusal::HeadlessOptions::usage(program);
        return 0;
    }
    std::cerr << program << ": this build has no window support; run it with --headless "
              << "(see " << program << " --headless --help)\n";
    return 2;
#endif
}
