// Named settings of the apps: base URLs, the data folder, keys, paths. Read
// from a JSON settings file (QUORVEL_SETTINGS, or settings.json in the data
// folder); each one can be overridden by the environment variable
// QUORVEL_<NAME IN UPPER CASE> (page_url -> QUORVEL_PAGE_URL).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::engine {

class Settings {
public:
    /// The setting's value: the environment override, then a value set in
    /// this process, then the settings file, then `fallback`.
    static std::string Get(std::string_view name, std::string_view fallback = "");
    static std::optional<std::string> Find(std::string_view name);
    static bool GetBool(std::string_view name, bool fallback);
    static double GetNumber(std::string_view name, double fallback);
    /// Sets a value for this process (command-line options, tests). The
    /// environment still wins, so a deployment can always override.
    static void Set(std::string_view name, std::string value);
    /// The environment variable that overrides a setting.
    static std::string EnvName(std::string_view name);
    /// Forgets the settings file read so far, so the next read loads it again.
    static void Reload();
};

}  // namespace quorvel::engine
