// What the game costs while the client's parts are down: the real game
// (headless, online, the random bot playing) with the real browser, its
// service and page addresses on a loopback port where nothing listens, so
// that the page never loads and every backend call fails. Beside it, in the
// same window and on the same machine, the baseline: a second copy of the
// game online against the reference service (run in this process), its page
// ready. The figures are each game process's CPU seconds per wall second
// (its browser children counted apart), and how busy the whole machine was.
//   ./bench_offline_cpu [seconds of the window, default 30]
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchService.h"
#include "bench/support/CpuUse.h"
#include "bench/support/Figure.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FreePort.h"

namespace {

constexpr double TARGET_PERCENT = 5.0;

struct Game {
    std::unique_ptr<testsupport::ChildProcess> process;
    std::string folder;
};

std::map<std::string, std::string> EnvFor(const std::string& folder, int port) {
    std::map<std::string, std::string> env;
    std::filesystem::create_directories(folder + "/tmp");
    env["TMPDIR"] = folder + "/tmp";
    env["QUORVEL_SECRET_STORE"] = "file";
    std::ofstream(folder + "/machine-id") << "5f0c1e7a9b2d4c6e8f0a1b2c3d4e5f60\n";
    env["QUORVEL_MACHINE_ID_FILE"] = folder + "/machine-id";
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    for (const char* s : {"QUORVEL_PAGE_URL", "QUORVEL_API_URL", "QUORVEL_CDN_URL", "QUORVEL_GENERATOR_URL"})
        env[s] = base;
    return env;
}

Game StartGame(const std::string& folder, int port) {
    Game g;
    g.folder = folder;
    std::filesystem::create_directories(folder + "/data");
    g.process = std::make_unique<testsupport::ChildProcess>(
        // Line-buffered through stdbuf, as the chaos tests run it, so that
        // its finished games can be counted as they come.
        std::vector<std::string>{"/usr/bin/stdbuf", "-oL", QV_DEFUSAL_BINARY, "--headless", "--online", "--bot", "random", "--seconds",
                                 "3600", "--nickname", "CpuBench", "--data-dir", folder + "/data"},
        EnvFor(folder, port));
    return g;
}

double Cpu(pid_t pid) {
    return benchsupport::ProcessCpuSeconds([pid](pid_t p, pid_t) { return p == pid; });
}
double ChildrenCpu(pid_t pid) {
    return benchsupport::ProcessCpuSeconds([pid](pid_t, pid_t parent) { return parent == pid; });
}

long Boards(Game& g) {
    long n = 0;
    for (const auto& l : g.process->Lines())
        n += l.find("\"event\":\"board\"") != std::string::npos;
    return n;
}

bool WaitErr(Game& g, const std::string& text, double seconds) {
    return g.process->WaitForErrLine([&](const std::string& l) { return l.find(text) != std::string::npos; },
                                     seconds);
}

}  // namespace

int main(int argc, char** argv) {
    const double window = argc > 1 ? std::atof(argv[1]) : 30.0;
    for (const char* browser : {"/usr/lib/chromium/chromium-headless-shell", "/usr/bin/chromium-headless-shell"}) {
        if (!::getenv("QUORVEL_CHROMIUM") && std::filesystem::exists(browser)) ::setenv("QUORVEL_CHROMIUM", browser, 1);
    }
    if (!::getenv("QUORVEL_CHROMIUM")) {
        benchsupport::PrintFailedFigure("offline_cpu.game_down_share", "no chromium-headless-shell");
        return 1;
    }
    std::ifstream gamesFile(QV_CHAOS_GAMES_FILE);
    nlohmann::json games = nlohmann::json::parse(gamesFile, nullptr, false);
    // The games file names its dictionaries relative to its own folder.
    std::filesystem::current_path(std::filesystem::path(QV_CHAOS_GAMES_FILE).parent_path());
    auto service = benchsupport::BenchService::Start("bench-offline-cpu", games);
    if (!service) {
        benchsupport::PrintFailedFigure("offline_cpu.game_down_share", "the reference service did not start");
        return 1;
    }
    char tmpl[] = "/tmp/bench-offline-cpu-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    const int nothing = testsupport::FreeLoopbackPort();  // free: nothing listens there

    Game up = StartGame(root + "/up", service->Port());
    Game down = StartGame(root + "/down", nothing);
    int status = 0;
    if (!WaitErr(up, " is ready", 90)) {
        benchsupport::PrintFailedFigure("offline_cpu.game_up_share", "the baseline game's page did not get ready");
        status = 1;
    }
    if (!WaitErr(down, "is unreachable", 90)) {
        benchsupport::PrintFailedFigure("offline_cpu.game_down_share", "the game did not say that its page is unreachable");
        status = 1;
    }
    if (status == 0) {
        // A few retries in: the back-off has grown past its first steps.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const auto busy0 = benchsupport::BusySeconds();
        const double up0 = Cpu(up.process->pid()), down0 = Cpu(down.process->pid());
        const double upB0 = ChildrenCpu(up.process->pid()), downB0 = ChildrenCpu(down.process->pid());
        const long upBoards0 = Boards(up), downBoards0 = Boards(down);
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(window));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double upShare = 100.0 * (Cpu(up.process->pid()) - up0) / wall;
        const double downShare = 100.0 * (Cpu(down.process->pid()) - down0) / wall;
        const double upBrowser = 100.0 * (ChildrenCpu(up.process->pid()) - upB0) / wall;
        const double downBrowser = 100.0 * (ChildrenCpu(down.process->pid()) - downB0) / wall;
        const auto busy1 = benchsupport::BusySeconds();
        const long upGames = Boards(up) - upBoards0, downGames = Boards(down) - downBoards0;
        const double cores = static_cast<double>(busy0.size() > 1 ? busy0.size() - 1 : 1);
        const double machine = 100.0 * benchsupport::BusyBetween(busy0, busy1, {}) / (wall * cores);
        if (up.process->Wait(0) != -1 || down.process->Wait(0) != -1) {
            benchsupport::PrintFailedFigure("offline_cpu.game_down_share", "a game ended during the window");
            status = 1;
        } else if (upGames < 1 || downGames < 1) {
            // A game that does not play costs nothing: the figure would say nothing.
            benchsupport::PrintFailedFigure("offline_cpu.game_down_share", "the bot finished no game in the window");
            status = 1;
        } else {
            char note[200];
            std::snprintf(note, sizeof note, "game process, service and page down, %.0f s, machine %.0f%% busy",
                          wall, machine);
            benchsupport::PrintFigure("offline_cpu.game_down_share", downShare, "%", "<=", TARGET_PERCENT, note);
            benchsupport::PrintInfo("offline_cpu.game_up_share", upShare, "%",
                                    "baseline: the same game online, service up, page ready, same window");
            benchsupport::PrintInfo("offline_cpu.down_vs_up", upShare > 0 ? downShare / upShare : 0, "x",
                                    "down share over the baseline's");
            benchsupport::PrintInfo("offline_cpu.browser_down_share", downBrowser, "%",
                                    "the down game's browser processes (direct children)");
            benchsupport::PrintInfo("offline_cpu.browser_up_share", upBrowser, "%",
                                    "the baseline game's browser processes (direct children)");
            benchsupport::PrintInfo("offline_cpu.machine_busy", machine, "%", "whole machine, every process");
            benchsupport::PrintInfo("offline_cpu.games_down", static_cast<double>(downGames), "games",
                                    "games the bot finished in the window, service and page down");
            benchsupport::PrintInfo("offline_cpu.games_up", static_cast<double>(upGames), "games",
                                    "games the bot finished in the window, baseline");
        }
    }
    up.process->Kill();
    down.process->Kill();
    service.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return status;
}
