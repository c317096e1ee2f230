// The app's persistent data folder: whole-file reads and atomic writes of
// files named relative to it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::engine {

class DataFolder {
public:
    /// The folder: the "data_dir" setting (QUORVEL_DATA_DIR), else the XDG data path of the app.
    static std::string Path();
    /// The full path of a relative name; empty when the name would leave the folder.
    static std::string FullPath(std::string_view relative);
    static bool Exists(std::string_view relative);
    /// The whole file; none when it is missing or unreadable.
    static std::optional<std::string> Read(std::string_view relative);
    /// Writes a temporary file beside the target, syncs it and renames it over
    /// the target, so a crash never leaves half a file. Creates folders as
    /// needed. False (and a log line) on failure.
    static bool WriteAtomic(std::string_view relative, std::string_view content);
    static bool Delete(std::string_view relative);

    /// The same write for an absolute path (the stores of the engine use it).
    static bool WriteFileAtomic(const std::string& path, std::string_view content, int mode = 0644);
    static std::optional<std::string> ReadFile(const std::string& path);
    /// Writes `content` to `path` in place and syncs it, creating folders as
    /// needed: not atomic (a crash may leave part of it), for a file that is
    /// renamed into place later (RenameFile). False (and a log line) on failure.
    static bool WriteFileSynced(const std::string& path, std::string_view content, int mode = 0644);
    /// Renames `from` over `to`; the rename is durable only once SyncFolder
    /// of `to`'s folder returns. False (and a log line) on failure.
    static bool RenameFile(const std::string& from, const std::string& to);
    /// Makes the renames and new names in folder `dir` durable; on success
    /// every file named in `committed` counts as written (OnCommit).
    static bool SyncFolder(const std::string& dir, const std::vector<std::string>& committed = {});
    /// Removes the temporary files that writers of `path` killed mid-write
    /// left beside it; those of live writers stay. Stores call it as they
    /// first read their file.
    static void RemoveDeadWritersTemporaries(const std::string& path);
    /// Runs after every atomic write and every delete has reached the
    /// platform's files, with the file's full path: where those files are
    /// only a copy of the real storage (the browser's IndexedDB), the
    /// platform writes the file through there.
    static void OnCommit(std::function<void(const std::string& path, bool deleted)> hook);
};

}  // namespace quorvel::engine
