// CPU time per frame of the whole game loop, the game scene in play (a tap
// whenever the game waits for one): first offline (the offline hookup: the
// game and the engine), then online (the game's Quorvel hookup installed:
// the real client on the scripted web view, its page ready, its HTTP calls
// to a loopback backend that answers at once), each without and with the
// renderer drawing into an offscreen GL context (llvmpipe in CI). Each case
// reports the median and p99 after warm-up as a share of a 16.7 ms frame,
// beside a baseline measured in the same run: an engine frame with no scene.
// Left out: a real browser (bench_webview measures that) and real networks.
//   SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ./bench_frame
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/DataFolder.h"
#include "bench/support/Figure.h"
#include "game/GameScenes.h"
#include "game/MainCameraController.h"
#include "game/QuorvelServiceHookup.h"
#include "game/ServiceHookup.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/engine/core/Clock.h"
#include "quorvel/engine/core/Input.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/media/MediaBackend.h"
#include "quorvel/engine/store/FilePrefs.h"
#include "quorvel/engine/web/ScriptedWebView.h"
#include "tests/engine/net/LoopbackServer.h"

namespace {

constexpr double FRAME_MS = 1000.0 / 60.0;
constexpr float DT = 1.0f / 60.0f;
constexpr int WARMUP = 120;

std::shared_ptr<quorvel::engine::ManualClock> g_Clock;
std::unique_ptr<testsupport::LoopbackServer> g_Backend;
bool g_GameLoaded = false;
bool g_Online = false;

struct Figures {
    double median = 0, p99 = 0;
};
std::map<std::string, Figures> g_Figures;  // by case

void SetUpProcess() {
    static bool done = false;
    if (done)
        return;
    done = true;
    quorvel::engine::Settings::Set("data_dir", benchsupport::NewDataFolder());
    quorvel::engine::Settings::Set("secret_store", "file");
    quorvel::engine::Log::SetConsole(false);
    g_Clock = std::make_shared<quorvel::engine::ManualClock>();
    quorvel::engine::Time::SetClock(g_Clock);
    defusal::registerGameScenes({1, nullptr});
    auto& prefs = quorvel::engine::FilePrefs::Instance();
    prefs.SetScrambling(true);
    prefs.SetString("NickName", "Bench");
    prefs.Flush();
}

void Frame() {
    g_Clock->Advance(DT);
    quorvel::engine::Loop::Frame(DT);
}

// The game scene, offline or online. Going online installs the hookup for
// the rest of the process and starts the game scene again, as a new process
// would start it: the client starts, logs in and reports the best score.
void SetUpGame(bool online) {
    SetUpProcess();
    if (online && !g_Online) {
        g_Online = true;
        g_Backend = std::make_unique<testsupport::LoopbackServer>(/*keepAlive=*/true);
        g_Backend->SetHandler([](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"success":true})", "application/json");
        });
        quorvel::engine::Settings::Set("api_url", g_Backend->Url());
        quorvel::engine::Settings::Set("cdn_url", g_Backend->Url());
        quorvel::engine::Settings::Set("page_url", g_Backend->Url() + "/page");
        quorvel::engine::ScriptedWebView::Install();
        defusal::ServiceHookup::install(std::make_unique<defusal::QuorvelServiceHookup>());
        defusal::MainCameraController::quorvelInitialized = false;
        g_GameLoaded = false;
    }
    if (!g_GameLoaded) {
        g_GameLoaded = true;
        quorvel::engine::SceneManager::LoadSceneNow(defusal::SCENE_GAME);
        if (online) {
            Frame();  // the page loads
            auto* page = quorvel::engine::ScriptedWebView::Last();
            if (!page || !quorvel::QuorvelSystem::Instance()) {
                std::fprintf(stderr, "frame: the online hookup started no client\n");
                std::exit(1);
            }
            // The page logs the guest in, as the real page answers a login.
            page->Respond([page](
                              const std::string& script) -> std::optional<quorvel::engine::WebViewResult> {
                if (script.find("apiAuthAsGuest") != std::string::npos)
                    page->PostMessage(
                        R"(quorvel://authorised?{"quorvel_id":"q-bench","display_name":"Bench"})");
                return std::nullopt;
            });
            page->DispatchMessage("quorvel://qv_ready");
        }
    }
}

// One frame of play: a tap whenever the game waits for one.
double TimedFrame() {
    if (auto* g = defusal::MainCameraController::find(); g && (g->state == 0 || g->state == 3)) {
        quorvel::engine::Input::PointerDown(640, 360);
        quorvel::engine::Input::PointerUp(640, 360);
    }
    auto t0 = std::chrono::steady_clock::now();
    Frame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

Figures Report(benchmark::State& state, std::vector<double>& ms, const char* prefix) {
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    Figures f{ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
    state.counters[std::string(prefix) + "median_ms"] = f.median;
    state.counters[std::string(prefix) + "p99_ms"] = f.p99;
    state.counters[std::string(prefix) + "median_share_of_frame"] = f.median / FRAME_MS;
    state.counters[std::string(prefix) + "p99_share_of_frame"] = f.p99 / FRAME_MS;
    return f;
}

// The baseline: engine frames with nothing in the world.
void BM_EmptyEngineFrame(benchmark::State& state) {
    auto clock = std::make_shared<quorvel::engine::ManualClock>();
    quorvel::engine::Time::SetClock(clock);
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        clock->Advance(DT);
        quorvel::engine::Loop::Frame(DT);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    g_Figures["empty"] = Report(state, ms, "");
    if (g_Clock)
        quorvel::engine::Time::SetClock(g_Clock);
}
BENCHMARK(BM_EmptyEngineFrame)->Iterations(2000);

void WithoutRendering(benchmark::State& state, bool online, const char* key) {
    quorvel::engine::media::MediaBackend::Close();
    SetUpGame(online);
    for (int i = 0; i < WARMUP; ++i)
        TimedFrame();
    std::vector<double> ms;
    for (auto _ : state)
        ms.push_back(TimedFrame());
    g_Figures[key] = Report(state, ms, "");
}

void WithRendering(benchmark::State& state, bool online, const char* key) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    quorvel::engine::media::MediaOptions o;
    o.hidden = true;
    o.vsync = false;
    auto* media = quorvel::engine::media::MediaBackend::Open(o);
    if (!media) {
        state.SkipWithError("no GL context");
        return;
    }
    SetUpGame(online);
    for (int i = 0; i < WARMUP; ++i)
        TimedFrame();
    std::vector<double> ms, draw;
    for (auto _ : state) {
        ms.push_back(TimedFrame());
        draw.push_back(media->lastDrawSeconds() * 1000);
    }
    g_Figures[key] = Report(state, ms, "");
    Report(state, draw, "draw_");
    state.SetLabel(media->rendererName());
    quorvel::engine::media::MediaBackend::Close();
}

// Offline first: going online lasts for the rest of the process.
void BM_OfflineGameFrameWithoutRendering(benchmark::State& s) {
    WithoutRendering(s, false, "offline");
}
void BM_OfflineGameFrameWithRendering(benchmark::State& s) {
    WithRendering(s, false, "offline_drawn");
}
void BM_OnlineGameFrameWithoutRendering(benchmark::State& s) {
    WithoutRendering(s, true, "online");
}
void BM_OnlineGameFrameWithRendering(benchmark::State& s) {
    WithRendering(s, true, "online_drawn");
}
BENCHMARK(BM_OfflineGameFrameWithoutRendering)->Iterations(3000);
BENCHMARK(BM_OfflineGameFrameWithRendering)->Iterations(600);
BENCHMARK(BM_OnlineGameFrameWithoutRendering)->Iterations(3000);
BENCHMARK(BM_OnlineGameFrameWithRendering)->Iterations(600);

void PrintCase(const char* key, const char* what, bool target) {
    auto it = g_Figures.find(key);
    if (it == g_Figures.end())
        return;
    const Figures& f = it->second;
    const Figures empty = g_Figures.count("empty") ? g_Figures["empty"] : Figures{};
    std::printf("%-44s %9.4f %9.4f %9.5f %9.5f %9.1fx\n", what, f.median, f.p99,
                f.median / FRAME_MS, f.p99 / FRAME_MS,
                empty.median > 0 ? f.median / empty.median : 0.0);
    const std::string name = std::string("frame.") + key;
    if (target)
        benchsupport::PrintFigure(name + "_p99_share_of_frame", f.p99 / FRAME_MS, "share",
                                  "<=", 1.0, std::string(what) + ": p99 within one 16.7 ms frame");
    else
        benchsupport::PrintInfo(name + "_p99_share_of_frame", f.p99 / FRAME_MS, "share", what);
    benchsupport::PrintInfo(name + "_median_share_of_frame", f.median / FRAME_MS, "share", what);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-44s %9s %9s %9s %9s %10s\n", "frame (after warm-up)", "median ms", "p99 ms",
                "median/fr", "p99/frame", "vs empty");
    PrintCase("empty", "empty engine frame (the baseline)", false);
    PrintCase("offline", "game + engine, offline hookup, no drawing", false);
    PrintCase("online", "game + engine + client (online), no drawing", false);
    PrintCase("offline_drawn", "offline, drawn", true);
    PrintCase("online_drawn", "online (client), drawn", true);
    if (g_Figures.count("offline") && g_Figures.count("online")) {
        const double added = g_Figures["online"].median - g_Figures["offline"].median;
        std::printf("the client adds %.4f ms to the median frame (%.3f %% of a frame)\n", added,
                    100 * added / FRAME_MS);
        benchsupport::PrintInfo("frame.client_added_median_ms", added, "ms",
                                "online minus offline median, no drawing");
    }
    if (auto* page = quorvel::engine::ScriptedWebView::Last())
        std::printf(
            "online: the client sent %zu page commands to the scripted page, %zu HTTP requests "
            "reached the backend\n",
            page->Evaluated().size(), g_Backend ? g_Backend->Seen().size() : 0);
    g_Backend.reset();
    return 0;
}
