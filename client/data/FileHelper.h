// Paths and whole-file operations of the local dictionary copies (in the
// app's data folder) and of the built-in copies (text resources under
// "dictionaries/"). Every local file name gets the suffix "_v2".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

    // A staged write: the text goes to a synced file beside the target and
    // only CommitStaged puts it in place, so several files can be replaced
    // together or not at all.
    static bool Stage(std::string_view name, std::string_view text, bool toResources);
    /// Renames the staged copies of `names` into place in order, and makes
    /// the renames durable: all but the last are on disk before the last is
    /// renamed, so a failure or a crash part way leaves the last one (the
    /// versions file) old. On a failure the staged copies not yet in place
    /// are dropped.
    static bool CommitAllStaged(const std::vector<std::string>& names, bool toResources);
    /// The same for one file.
    static bool CommitStaged(std::string_view name, bool toResources);
    static void DropStaged(std::string_view name, bool toResources);

private:
    static std::string TargetPath(std::string_view name, bool toResources);
};

}  // namespace quorvel
