// The file-backed preferences store: typed keys (int, bool, string) kept in
// memory and written to one file by an explicit Flush. In scrambling mode
// the file is written scrambled with the "prefs_scramble_key" setting, so
// it is not readable or editable as plain text; a file written either way
// reads back either way. A corrupt file is reported once and read as empty.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorvel::engine {

class FilePrefs {
public:
    /// The process-wide store, in "prefs.dat" of the data folder.
    static FilePrefs& Instance();

    /// Switches the scrambling of the file on or off; applies from the next flush.
    void SetScrambling(bool on);
    bool scrambling() const { return m_Scrambling; }

    bool HasKey(std::string_view key);
    int GetInt(std::string_view key, int fallback = 0);
    bool GetBool(std::string_view key, bool fallback = false);
    std::string GetString(std::string_view key, std::string_view fallback = "");
    void SetInt(std::string_view key, int value);
    void SetBool(std::string_view key, bool value);
    void SetString(std::string_view key, std::string_view value);
    void DeleteKey(std::string_view key);
    /// Writes the whole store to its file atomically; false on failure.
    bool Flush();

    /// The store's file path.
    std::string FilePath() const;

private:
    using Value = std::variant<int, bool, std::string>;
    void Load();
    std::map<std::string, Value, std::less<>> m_Values;
    bool m_Loaded = false;
    bool m_Scrambling = false;
};

}  // namespace quorvel::engine
