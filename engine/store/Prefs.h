// The engine's key-value store (strings and integers). Changes are kept in
// memory and committed atomically to "engine-prefs.json" in the data folder
// a moment after a change, and when the app pauses or quits.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorvel::engine {

class Prefs {
public:
    static Prefs& Instance();

    bool HasKey(std::string_view key);
    std::string GetString(std::string_view key, std::string_view fallback = "");
    int GetInt(std::string_view key, int fallback = 0);
    void SetString(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, int value);
    void DeleteKey(std::string_view key);
    /// Writes pending changes now; false on failure.
    bool Save();

    /// Seconds of real time between a change and its commit.
    static constexpr double COMMIT_DELAY = 0.5;

private:
    Prefs();
    void Load();
    void Changed();
    void CommitIfDue();
    std::string FilePath() const;

    std::map<std::string, std::variant<int, std::string>, std::less<>> m_Values;
    bool m_Loaded = false;
    bool m_Dirty = false;
    double m_ChangedAt = 0;
};

}  // namespace quorvel::engine
