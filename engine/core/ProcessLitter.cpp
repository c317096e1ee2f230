// Litter of killed processes: found by the process id in its name, removed
// only when that process is gone.
#include "quorvel/engine/core/ProcessLitter.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "quorvel/engine/core/Log.h"

namespace fs = std::filesystem;

namespace quorvel::engine {

bool ProcessLitter::IsAlive(pid_t pid) {
    if (pid <= 0)
        return false;
    // EPERM: it exists but belongs to someone else.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

namespace {
// The process id in `name` after `prefix`, or 0 when the name is not litter's.
pid_t OwnerOf(const std::string& name, const std::string& prefix, char separator) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    size_t end = prefix.size();
    while (end < name.size() && name[end] >= '0' && name[end] <= '9')
        ++end;
    if (end == prefix.size() || end - prefix.size() > 9)
        return 0;
    if (separator == 0 ? end != name.size() : (end >= name.size() || name[end] != separator))
        return 0;
    return static_cast<pid_t>(std::stol(name.substr(prefix.size(), end - prefix.size())));
}
}  // namespace

int ProcessLitter::RemoveDead(const std::string& folder, const std::string& prefix,
                              char separator) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return 0;
    int removed = 0;
    const uid_t me = ::geteuid();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        pid_t owner = OwnerOf(name, prefix, separator);
        if (owner == 0 || owner == ::getpid() || IsAlive(owner))
            continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || st.st_uid != me)
            continue;
        std::error_code rm;
        if (fs::remove_all(it->path(), rm) > 0 && !rm) {
            ++removed;
            Log::Info("Removed " + it->path().string() + ", left by process " +
                      std::to_string(owner) + " that no longer runs");
        }
    }
    return removed;
}

}  // namespace quorvel::engine
