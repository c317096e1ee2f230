// The small records of the dictionary loader: its state, the file types,
// the result of one download and the versions file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

/// Loaded means a load run has ended, whatever its outcome.
enum class LoadingState : int32_t { None = 0, Loading = 1, Loaded = 2 };

enum class DictionaryType : int32_t { Json = 0, XML = 1 };

/// What one download ended with: the body text (none until set) and the status.
class WWWResult {
public:
    void SetResult(std::optional<std::string> text, int64_t code) {
        m_Result = std::move(text);
        m_Code = code;
    }
    const std::optional<std::string>& GetResult() const { return m_Result; }
    int64_t GetCode() const { return m_Code; }

private:
    std::optional<std::string> m_Result;
    int64_t m_Code = 0;
};

/// One entry of a versions file: {"name": N, "version": V}.
struct QVDictionaryInfo {
    QVDictionaryInfo(std::string name, int32_t version) : Name(std::move(name)), Version(version) {}
    const std::string Name;
    const int32_t Version;
};

/// {"dictionaries": [...]}.
struct VersionFile {
    std::vector<QVDictionaryInfo> AllDictionaries;
};

}  // namespace quorvel
