// A game's dictionary folder: versions.json plus one file per published
// version of each dictionary (<name>_v<version>.json, <name>.json for 0).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

struct DictionaryEntry {
    std::string name;
    int version = 0;
};

class DictionaryFolder {
public:
    explicit DictionaryFolder(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    // Names that may become file names: letters, digits, '_' and '-'.
    static bool IsSafeName(const std::string& name);
    // The file name of a dictionary version.
    static std::string FileName(const std::string& name, int version);

    // The text of `fileName` ("versions.json" or a dictionary file), or
    // nothing when the name is not one of ours or the file is missing.
    std::optional<std::string> Read(const std::string& fileName) const;
    // The entries of versions.json; empty when there is none.
    std::vector<DictionaryEntry> Versions() const;
    // Copies `source` in as the next version of `name` and then rewrites
    // versions.json, so a reader never sees a version that has no file.
    // Returns the new version, or nothing with `error` set.
    std::optional<int> Publish(const std::string& name, const std::filesystem::path& source,
                               std::string& error);

private:
    std::filesystem::path m_folder;
};

}  // namespace devserver
