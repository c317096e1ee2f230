// Named scenes: each is a builder function that creates its objects. A load
// takes effect at the end of the frame: every object not marked to survive
// scene loads is destroyed, then the builder runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::engine {

class SceneManager {
public:
    using Builder = std::function<void()>;

    static void Register(std::string name, Builder builder);
    static bool Has(std::string_view name);
    /// Asks for a scene; it replaces the current one at the end of the frame.
    /// An unknown name is logged and ignored.
    static void LoadScene(std::string_view name);
    /// Replaces the current scene now (for the first scene of an app, before the loop runs).
    static void LoadSceneNow(std::string_view name);
    /// The name of the scene that was loaded last ("" before the first).
    static const std::string& ActiveSceneName();
    /// Runs after every scene load, with the scene's name.
    static void OnSceneLoaded(std::function<void(const std::string&)> hook);

    // Called by the loop at the end of a frame.
    static void ApplyPendingLoad();
};

}  // namespace quorvel::engine
