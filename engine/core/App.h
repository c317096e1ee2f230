// The app as a whole: its name, its data folder's default, and the pause,
// resume and quit notifications that reach every component.
#pragma once

#include <functional>
#include <string>

namespace quorvel::engine {

class App {
public:
    /// The app's name; it names the data folder, the keyring entries and
    /// keys the device id. By default the running program's file name, so
    /// two programs never share a folder; a game that is renamed, or whose
    /// program name differs per platform, sets it once at the start of main.
    static const std::string& Name();
    /// Sets the name; call it before anything reads a setting or a store.
    static void SetName(std::string name);
    /// `$XDG_DATA_HOME/<name>` (or `~/.local/share/<name>`).
    static std::string DefaultDataDir();

    /// The app goes to the background / comes back: components get
    /// OnApplicationPause(true / false), then the hooks run.
    static void Pause();
    static void Resume();
    static bool paused();
    /// The app ends: components get OnApplicationQuit, then the hooks run.
    static void Quit();
    /// Runs on pause (true), resume (false); stores commit here.
    static void OnPause(std::function<void(bool)> hook);
    static void OnQuit(std::function<void()> hook);
};

}  // namespace quorvel::engine
