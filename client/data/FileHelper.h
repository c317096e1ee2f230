// Paths and whole-file operations of the local dictionary copies (in the
// app's data folder) and of the built-in copies (text resources under
// "dictionaries/"). Every local file name gets the suffix "_v2".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

class FileHelper {
public:
    /// The data folder + "/" + name + "_v2".
    static std::string GetPathForFile(std::string_view name);
    /// The built-in resources folder + "/dictionaries/" + name + "_v2.json".
    static std::string GetPathForResourcesFile(std::string_view name);

    /// Replaces the whole file atomically; false (and a log line) on failure.
    static bool SaveToFile(std::string_view name, std::string_view text);
    static bool SaveToResourcesFile(std::string_view name, std::string_view text);
    /// The whole local file; none when it does not exist.
    static std::optional<std::string> LoadFromFile(std::string_view name);
    /// The built-in copy; none when there is none.
    static std::optional<std::string> LoadFromResourcesFile(std::string_view name);

    // A staged write: the text goes to a temporary file beside the target
    // and only CommitStaged puts it in place, so several files can be
    // replaced together or not at all.
    static bool Stage(std::string_view name, std::string_view text, bool toResources);
    static bool CommitStaged(std::string_view name, bool toResources);
    static void DropStaged(std::string_view name, bool toResources);

private:
    static std::string TargetPath(std::string_view name, bool toResources);
};

}  // namespace quorvel
