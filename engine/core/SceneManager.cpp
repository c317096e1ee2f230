// Scene registry and deferred scene loads.
#include "quorvel/engine/core/SceneManager.h"

#include <map>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/World.h"

namespace quorvel::engine {

namespace {
// Keeps scene builders by name and swaps scenes in two steps. LoadScene only records the wanted
// name; ApplyPendingLoad later clears the old scene's objects, runs the builder, then the hooks.
// Both work on this one shared state.
struct SceneState {
    std::map<std::string, SceneManager::Builder, std::less<>> builders;
    std::string active;
    std::string pending;
    bool hasPending = false;
    std::vector<std::function<void(const std::string&)>> hooks;
};
SceneState& S() {
    static SceneState s;
    return s;
}
}  // namespace

void SceneManager::Register(std::string name, Builder builder) {
    S().builders[std::move(name)] = std::move(builder);
}

bool SceneManager::Has(std::string_view name) { return S().builders.count(name) > 0; }

void SceneManager::LoadScene(std::string_view name) {
    if (!Has(name)) {
        Log::Error("Scene '" + std::string(name) + "' is not registered");
        return;
    }
    // A second request before the load is applied overwrites this one.
    S().pending = std::string(name);
    S().hasPending = true;
}

void SceneManager::LoadSceneNow(std::string_view name) {
    LoadScene(name);
    ApplyPendingLoad();
}

const std::string& SceneManager::ActiveSceneName() { return S().active; }

void SceneManager::OnSceneLoaded(std::function<void(const std::string&)> hook) {
    S().hooks.push_back(std::move(hook));
}

void SceneManager::ApplyPendingLoad() {
    if (!S().hasPending) return;
    // Cleared before the builder and hooks run, so a LoadScene made by one of them stays pending
    // for the next call.
    S().hasPending = false;
    std::string name = S().pending;
    World::Get().MarkSceneObjects();
    World::Get().FlushDestroyed();
    S().active = name;
    auto it = S().builders.find(name);
    if (it != S().builders.end()) it->second();
    // Loops over a copy, since a hook may register another and reallocate the vector.
    auto hooks = S().hooks;
    for (auto& h : hooks) h(name);
}

}  // namespace quorvel::engine
