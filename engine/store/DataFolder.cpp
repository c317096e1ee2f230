// Atomic whole-file writes: temporary file, fsync, rename, fsync of the folder.
#include "quorvel/engine/store/DataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/ProcessLitter.h"
#include "quorvel/engine/core/Settings.h"

namespace fs = std::filesystem;

namespace quorvel::engine {

namespace {
// Turns relative names into paths under the data folder, and reads, replaces and deletes whole
// files. The calls that take a relative name pass through FullPath first, where an empty result
// means the name was refused. A file is replaced either in one call by WriteFileAtomic or in
// stages, which suits several files at once: WriteFileSynced, then RenameFile, then SyncFolder.
// One process-wide hook is told of finished writes and deletes; the first two stages do not call
// it, so a staged write is reported by SyncFolder.
std::function<void(const std::string&, bool)>& CommitHook() {
    static std::function<void(const std::string&, bool)> hook;
    return hook;
}
void Committed(const std::string& path, bool deleted) {
    if (CommitHook()) CommitHook()(path, deleted);
}
}  // namespace

// There is a single slot: a new hook replaces the earlier one, and an empty function stops the
// reports.
void DataFolder::OnCommit(std::function<void(const std::string& path, bool deleted)> hook) { CommitHook() = std::move(hook); }

std::string DataFolder::Path() { return Settings::Get("data_dir", App::DefaultDataDir()); }

std::string DataFolder::FullPath(std::string_view relative) {
    fs::path rel(relative);
    // Joining an absolute path would discard the folder and give that path alone, so it is refused
    // before the join.
    if (relative.empty() || rel.is_absolute()) return "";
    // Whole components are compared: "a/../b" is refused although it stays inside, while "a..b"
    // passes.
    for (auto& part : rel) {
        if (part == "..") return "";
    }
    return (fs::path(Path()) / rel).string();
}

bool DataFolder::Exists(std::string_view relative) {
    std::string p = FullPath(relative);
    // With an error code, exists answers false for a failed lookup instead of throwing.
    std::error_code ec;
    return !p.empty() && fs::exists(p, ec);
}

std::optional<std::string> DataFolder::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

std::optional<std::string> DataFolder::Read(std::string_view relative) {
    std::string p = FullPath(relative);
    if (p.empty()) return std::nullopt;
    return ReadFile(p);
}

static bool WriteAll(int fd, std::string_view content) {
    size_t done = 0;
    // write may take fewer bytes than asked: if 4 of 10 go out, done becomes 4 and the next call
    // sends the other 6.
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool DataFolder::WriteFileAtomic(const std::string& path, std::string_view content, int mode) {
    fs::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // The temporary shares the target's folder because rename cannot cross file systems. The
    // process id keeps two writing processes apart, and the ".tmp" part is what
    // RemoveDeadWritersTemporaries searches for.
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        Log::Error("Cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    // The content has to be on disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even after a failed
    // write.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        Log::Error("Cannot write " + path + ": " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    Committed(path, false);
    return true;
}

bool DataFolder::WriteFileSynced(const std::string& path, std::string_view content, int mode) {
    fs::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        Log::Error("Cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        Log::Error("Cannot write " + path + ": " + std::strerror(errno));
        ::unlink(path.c_str());
    }
    return ok;
}

bool DataFolder::RenameFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        Log::Error("Could not replace " + to + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

bool DataFolder::SyncFolder(const std::string& dir, const std::vector<std::string>& committed) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = dfd >= 0 && ::fsync(dfd) == 0;
    if (!ok) Log::Error("Cannot sync the folder " + dir + ": " + std::strerror(errno));
    if (dfd >= 0) ::close(dfd);
    // Paths are reported only after the sync has succeeded; after a failure the hook hears of none
    // of them.
    if (ok)
        for (const std::string& path : committed) Committed(path, false);
    return ok;
}

void DataFolder::RemoveDeadWritersTemporaries(const std::string& path) {
    fs::path target(path);
    std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
    // For "a/prefs.dat" this passes the folder "a" and the prefix "prefs.dat.tmp", matching the
    // names WriteFileAtomic builds.
    ProcessLitter::RemoveDead(dir, target.filename().string() + ".tmp");
}

bool DataFolder::WriteAtomic(std::string_view relative, std::string_view content) {
    std::string p = FullPath(relative);
    if (p.empty()) {
        Log::Error("Refused to write outside the data folder: " + std::string(relative));
        return false;
    }
    return WriteFileAtomic(p, content);
}

bool DataFolder::Delete(std::string_view relative) {
    std::string p = FullPath(relative);
    std::error_code ec;
    // remove gives false when there was no file, so the hook hears only of deletions that took
    // place.
    bool removed = !p.empty() && fs::remove(p, ec);
    if (removed) Committed(p, true);
    return removed;
}

}  // namespace quorvel::engine
