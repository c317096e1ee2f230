// A headless Chromium child process driven over --remote-debugging-pipe:
// finding the binary, starting it with a fresh profile folder, and killing,
// reaping and cleaning up after it (also at process exit).
#pragma once

#include <sys/types.h>

#include <string>

namespace quorvel::engine {

class BrowserProcess {
public:
    BrowserProcess() = default;
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    /// The browser to run: the setting "chromium" (QUORVEL_CHROMIUM) when
    /// set, else Debian's headless shell from its install folder or PATH.
    /// "" when none is found; `why` then says what was looked for.
    static std::string Locate(std::string* why = nullptr);

    /// Starts `binary` headless with its DevTools pipe on one end of a socket
    /// pair; the other end (non-blocking) is `fd()`. False with `error` set
    /// when the process cannot be started.
    bool Start(const std::string& binary, std::string& error);
    /// Kills the browser's process group, reaps it and removes its profile.
    void Stop();

    /// Whether the child still runs; reaps it and fills `status` when it ended.
    bool Alive(std::string* status = nullptr);
    /// After its pipe closed the child is on its way out: waits up to
    /// `timeoutMs` for it to end, so that its exit status or signal can be
    /// told. False when it still runs.
    bool AwaitEnd(int timeoutMs, std::string* status);

    int fd() const { return m_Fd; }
    pid_t pid() const { return m_Pid; }
    const std::string& profileDir() const { return m_ProfileDir; }

private:
    pid_t m_Pid = -1;
    int m_Fd = -1;
    std::string m_ProfileDir;
    bool m_Reaped = false;
};

}  // namespace quorvel::engine
