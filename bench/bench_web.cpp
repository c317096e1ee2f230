// The browser build (make web) on a phone: what a phone downloads, how soon
// the title is drawn, and the CPU a frame costs, measured in Debian's
// headless Chromium posing as a phone (390 x 844, device pixel ratio 3)
// against the reference service on loopback. Targets: the transfer of the
// build (every file of /play/ as served, compressed) within 4 MiB; the first
// drawn frame within 1.5 s of navigation; a frame of the game scene in play
// (the perfect bot playing) within 3 times the CPU of the desktop build's
// frame of the same scene at the same pixel size, measured in this run
// (offscreen SDL window, llvmpipe). WebGL runs on SwiftShader, in the
// browser's GPU process: the browser's figure is its main thread's work.
//   SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ./bench_web
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "bench/support/DataFolder.h"
#include "bench/support/Figure.h"
#include "game/GameScenes.h"
#include "game/MainCameraController.h"
#include "quorvel/engine/core/Clock.h"
#include "quorvel/engine/core/Input.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/Screen.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/media/MediaBackend.h"
#include "quorvel/engine/store/FilePrefs.h"
#include "tests/server/page/CdpBrowser.h"
#include "tests/support/ServiceProcess.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr int PHONE_W = 390, PHONE_H = 844, PHONE_DPR = 3;
constexpr double MIB = 1024.0 * 1024.0;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::unique_ptr<testsupport::CdpBrowser> Phone() {
    std::string why;
    auto b = testsupport::CdpBrowser::Launch(
        PHONE_W, PHONE_H, why,
        {"--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist", "--mute-audio"});
    if (!b) {
        std::fprintf(stderr, "web: no browser: %s\n", why.c_str());
        std::exit(1);
    }
    b->Call("Emulation.setDeviceMetricsOverride",
            {{"width", PHONE_W}, {"height", PHONE_H}, {"deviceScaleFactor", PHONE_DPR}, {"mobile", true}});
    b->Call("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 5}});
    b->Call("Network.enable");
    b->Call("Network.setCacheDisabled", {{"cacheDisabled", true}});
    return b;
}

// The desktop build's CPU per frame of the game scene in play, at the phone's pixel size.
double DesktopFrameMs() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    quorvel::engine::Settings::Set("data_dir", benchsupport::NewDataFolder("qvbench-web"));
    quorvel::engine::Log::SetConsole(false);
    auto clock = std::make_shared<quorvel::engine::ManualClock>();
    quorvel::engine::Time::SetClock(clock);
    quorvel::engine::media::MediaOptions o;
    o.hidden = true;
    o.vsync = false;
    o.audio = false;
    o.width = PHONE_W * PHONE_DPR;
    o.height = PHONE_H * PHONE_DPR;
    auto* media = quorvel::engine::media::MediaBackend::Open(o);
    if (!media) {
        std::fprintf(stderr, "web: the desktop build has no GL context here\n");
        std::exit(1);
    }
    quorvel::engine::Screen::SetSize(o.width, o.height);
    defusal::registerGameScenes({1, nullptr});
    auto& prefs = quorvel::engine::FilePrefs::Instance();
    prefs.SetString("NickName", "Bench");
    quorvel::engine::SceneManager::LoadSceneNow(defusal::SCENE_GAME);
    std::vector<double> ms;
    for (int i = 0; i < 420; ++i) {
        if (auto* g = defusal::MainCameraController::find(); g && (g->state == 0 || g->state == 3)) {
            quorvel::engine::Input::PointerDown(o.width / 2.0f, o.height / 2.0f);
            quorvel::engine::Input::PointerUp(o.width / 2.0f, o.height / 2.0f);
        }
        auto t0 = std::chrono::steady_clock::now();
        clock->Advance(1.0f / 60);
        quorvel::engine::Loop::Frame(1.0f / 60);
        if (i >= 120) ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    quorvel::engine::media::MediaBackend::Close();
    return Median(ms);
}

}  // namespace

int main() {
    const std::filesystem::path play = QV_WEB_PLAY_DIR;
    if (!std::filesystem::exists(play / "defusal.wasm")) {
        std::fprintf(stderr, "web: the browser build is missing in %s (make web)\n", play.c_str());
        return 1;
    }
    const char* folder = benchsupport::NewDataFolder("qvbench-webservice");
    if (!folder) {
        std::fprintf(stderr, "web: no temporary data folder\n");
        return 1;
    }
    const std::string data = folder;
    testsupport::ServiceProcess service(
        QV_DEVSERVER_BINARY,
        {"--host", "127.0.0.1", "--data", data + "/service", "--games", QV_GAMES_FILE, "--access-log", "off"},
        {{"QUORVEL_PLAY_DIR", play.string()}});
    if (service.port() == 0) {
        std::fprintf(stderr, "web: the service did not start: %s\n", service.firstLine.c_str());
        return 1;
    }

    // Loads of the title on a cold cache: first frame and bytes transferred.
    std::vector<double> firstFrame, transferred;
    for (int run = 0; run < 3; ++run) {
        auto phone = Phone();
        phone->Navigate(service.base() + "/play/");
        if (!phone->WaitFor("document.documentElement.dataset.firstFrame !== undefined", 30s)) {
            std::fprintf(stderr, "web: no frame was drawn\n");
            return 1;
        }
        firstFrame.push_back(phone->Eval("window.qvFirstFrame").get<double>());
        // Every file of the build, as it crossed the wire (headers and compressed bodies).
        json bytes = phone->Eval(
            "performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))"
            ".filter(e => new URL(e.name).pathname.startsWith('/play/'))"
            ".reduce((n, e) => n + e.transferSize, 0)");
        transferred.push_back(bytes.get<double>());
    }
    const double mib = Median(transferred) / MIB;
    benchsupport::PrintFigure("web.transfer_mib", mib, "MiB", "<=", 4,
                              "the browser build's files as served (gzip), cold cache");
    benchsupport::PrintFigure("web.first_frame_ms", Median(firstFrame), "ms", "<=", 1500,
                              "navigation to the first drawn frame of the title, loopback, median of 3");

    // A frame of the game in play in the browser, the perfect bot tapping.
    double browserMs = 0;
    {
        auto phone = Phone();
        phone->Navigate(service.base() + "/play/?bot=perfect&nickname=BenchBot");
        if (!phone->WaitFor("((document.getElementById('qv-screen-text') || {}).textContent || '').includes('SCORE')",
                            60s)) {
            std::fprintf(stderr, "web: the game scene never showed\n");
            return 1;
        }
        std::this_thread::sleep_for(2s);  // warm-up frames
        phone->Eval("window.qvFrameCosts.length = 0");
        std::this_thread::sleep_for(5s);  // about 300 frames of play
        json costs = phone->Eval("window.qvFrameCosts");
        std::vector<double> ms;
        for (auto& c : costs) ms.push_back(c.get<double>());
        if (ms.size() < 30) {
            std::fprintf(stderr, "web: only %zu frames in 5 s\n", ms.size());
            return 1;
        }
        browserMs = Median(ms);
        benchsupport::PrintInfo("web.browser_frame_ms", browserMs, "ms",
                                "median CPU of a frame in play, " + std::to_string(ms.size()) + " frames");
    }
    service.Stop();
    const double desktopMs = DesktopFrameMs();
    benchsupport::PrintInfo("web.desktop_frame_ms", desktopMs, "ms", "median CPU of the desktop build's frame, same scene and size");
    benchsupport::PrintFigure("web.frame_cpu_ratio", browserMs / std::max(desktopMs, 1e-3), "x", "<=", 3,
                              "browser frame CPU / desktop frame CPU, same run");
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    return 0;
}
