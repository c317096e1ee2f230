// Files and folders that a process names after its own id (temporary files of
// atomic writes, browser profiles): telling whether their owner still runs,
// and removing what a killed process left behind.
#pragma once

#include <sys/types.h>

#include <string>

namespace quorvel::engine {

class ProcessLitter {
public:
    /// Whether a process with this id exists (ours or another user's).
    static bool IsAlive(pid_t pid);
    /// Removes the entries of `folder` named `prefix` + a process id (+
    /// `separator` + anything, when `separator` is not 0) whose process no
    /// longer runs. Only entries owned by this user are touched, never this
    /// process's own, never those of a live process. The number removed.
    static int RemoveDead(const std::string& folder, const std::string& prefix, char separator = 0);
};

}  // namespace quorvel::engine
