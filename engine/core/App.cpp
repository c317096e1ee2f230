// App-wide notifications.
#include "quorvel/engine/core/App.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "quorvel/engine/core/World.h"

namespace quorvel::engine {

namespace {
// A program that never names itself still keeps its files apart from every
// other program's: the default is the program's own file name.
std::string ProgramName() {
    // With an error code, a link that cannot be read does not throw; it leads to the fixed name
    // below.
    std::error_code ec;
    std::string name = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
    return ec || name.empty() ? std::string("quorvel-app") : name;
}

struct AppState {
    std::string name = ProgramName();
    bool paused = false;
    std::vector<std::function<void(bool)>> pauseHooks;
    std::vector<std::function<void()>> quitHooks;
};
AppState& S() {
    // Built on first use, so hooks can be added from other files' static initialisers, whatever
    // their order.
    static AppState s;
    return s;
}
}  // namespace

const std::string& App::Name() { return S().name; }
void App::SetName(std::string name) { S().name = std::move(name); }

std::string App::DefaultDataDir() {
    // A variable set to an empty string is treated as unset.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/" + S().name;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/" + S().name;
}

void App::Pause() {
    if (S().paused) return;
    // Set before anyone is told, so components and hooks already see the new state and a nested
    // Pause returns at once.
    S().paused = true;
    World::Get().NotifyPause(true);
    for (auto& h : S().pauseHooks) h(true);
}

void App::Resume() {
    if (!S().paused) return;
    S().paused = false;
    World::Get().NotifyPause(false);
    for (auto& h : S().pauseHooks) h(false);
}

bool App::paused() { return S().paused; }

// No flag is kept here as there is for pausing: each call notifies the components and runs the
// hooks again.
void App::Quit() {
    World::Get().NotifyQuit();
    for (auto& h : S().quitHooks) h();
}

void App::OnPause(std::function<void(bool)> hook) { S().pauseHooks.push_back(std::move(hook)); }
void App::OnQuit(std::function<void()> hook) { S().quitHooks.push_back(std::move(hook)); }

}  // namespace quorvel::engine
