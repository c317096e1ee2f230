// What the idle title costs: the game's title screen left alone in the
// window build (offscreen GL, llvmpipe in CI), run as the window driver runs
// it, paced to the display by the frame pacer, beside the same scene drawn
// unpaced (as fast as the machine goes) in the same run. Rounds of each
// alternate so that the machine's load falls on both alike; the figures are
// medians over the rounds of this process's CPU seconds per wall second
// (every thread, the GL driver's included).
//   ./bench_title_idle [seconds per round, default 2]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/CpuUse.h"
#include "bench/support/DataFolder.h"
#include "bench/support/Figure.h"
#include "game/GameScenes.h"
#include "game/MainCameraController.h"
#include "quorvel/engine/core/FramePacer.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/media/MediaBackend.h"
#include "quorvel/engine/store/FilePrefs.h"

namespace {

struct Round {
    double cores = 0;  // CPU seconds per wall second
    double fps = 0;
};

Round RunRound(double seconds, double pacedFps) {
    quorvel::engine::FramePacer pacer(pacedFps);
    using Steady = std::chrono::steady_clock;
    const double cpu0 = benchsupport::SelfCpuSeconds();
    const auto t0 = Steady::now();
    double last = quorvel::engine::Time::GetClock().Seconds();
    long frames = 0;
    for (;;) {
        double elapsed = std::chrono::duration<double>(Steady::now() - t0).count();
        if (elapsed >= seconds) break;
        double now = quorvel::engine::Time::GetClock().Seconds();
        quorvel::engine::Loop::Frame(static_cast<float>(now - last));
        last = now;
        pacer.EndFrame();
        ++frames;
    }
    const double wall = std::chrono::duration<double>(Steady::now() - t0).count();
    return {(benchsupport::SelfCpuSeconds() - cpu0) / wall, frames / wall};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const char* dataDir = benchsupport::NewDataFolder();
    if (!dataDir) {
        std::perror("title_idle: no temporary data folder");
        return 1;
    }
    quorvel::engine::Settings::Set("data_dir", dataDir);
    quorvel::engine::Settings::Set("secret_store", "file");
    quorvel::engine::Log::SetConsole(false);

    quorvel::engine::media::MediaOptions o;
    o.hidden = true;  // the game's own window options otherwise: vsync asked for
    auto* media = quorvel::engine::media::MediaBackend::Open(o);
    int status = 0;
    if (!media) {
        std::printf("FIGURE title_idle.run 0 - - - FAILED: no window or GL context\n");
        status = 1;
    } else {
        defusal::registerGameScenes({1, nullptr});
        auto& prefs = quorvel::engine::FilePrefs::Instance();
        prefs.SetScrambling(true);
        prefs.SetString("NickName", "Bench");
        prefs.Flush();
        quorvel::engine::SceneManager::LoadSceneNow(defusal::SCENE_GAME);
        RunRound(0.5, 0);  // warm-up: shaders, textures and text made once
        auto* game = defusal::MainCameraController::find();
        if (!game || game->state != 0) {
            std::printf("FIGURE title_idle.run 0 - - - FAILED: the title did not open\n");
            status = 1;
        } else {
            const double rate = media->refreshRate();
            std::vector<double> pacedCores, unpacedCores, pacedFps, unpacedFps;
            for (int i = 0; i < 3; ++i) {
                Round u = RunRound(seconds, 0);
                Round p = RunRound(seconds, rate);
                unpacedCores.push_back(u.cores);
                unpacedFps.push_back(u.fps);
                pacedCores.push_back(p.cores);
                pacedFps.push_back(p.fps);
            }
            const double paced = Median(pacedCores), unpaced = Median(unpacedCores);
            std::printf("title_idle: %s, vsync asked %s, display %.0f Hz\n", media->rendererName().c_str(),
                        media->vsyncActive() ? "and granted" : "and refused", rate);
            benchsupport::PrintInfo("title_idle.unpaced_cores", unpaced, "cores",
                                    "the idle title drawn as fast as it goes (baseline)");
            benchsupport::PrintInfo("title_idle.unpaced_fps", Median(unpacedFps), "fps", "baseline frames per second");
            benchsupport::PrintInfo("title_idle.paced_cores", paced, "cores", "the idle title paced to the display");
            benchsupport::PrintFigure("title_idle.paced_fps", Median(pacedFps), "fps", "<=", rate * 1.05,
                                      "frames per second paced to the display's rate");
            benchsupport::PrintFigure("title_idle.paced_vs_unpaced_cpu", unpaced > 0 ? paced / unpaced : 1, "x", "<=",
                                      0.5, "CPU of the paced idle title over the same scene unpaced");
        }
        quorvel::engine::media::MediaBackend::Close();
    }
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    return status;
}
