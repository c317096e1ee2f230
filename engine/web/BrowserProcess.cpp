// Starting and stopping the headless browser child, with a registry that
// kills whatever is still running when the process exits.
#include "quorvel/engine/web/BrowserProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "quorvel/engine/core/ProcessLitter.h"
#include "quorvel/engine/core/Settings.h"

namespace quorvel::engine {

namespace {

// Debian's package installs the real binary here; /usr/bin holds a shell
// wrapper that does not exec, so signals sent to it would miss the browser.
constexpr const char* DEBIAN_HEADLESS_SHELL = "/usr/lib/chromium/chromium-headless-shell";
constexpr const char* HEADLESS_SHELL_NAME = "chromium-headless-shell";
// Start appends the process id and a dash, as in qv-chromium-4321-aB3xYz. The sweep of dead
// processes' folders is given the same prefix and dash, so both places must change together.
constexpr const char* PROFILE_PREFIX = "qv-chromium-";

// Live children and their profile folders. Never freed: the exit handler
// may run after static destructors.
std::map<pid_t, std::string>& Live() {
    static auto* live = new std::map<pid_t, std::string>();
    return *live;
}

// Blocks until the child is gone. The second, single kill matters just after a start: the child
// creates its own group after the fork, so the group may not exist yet when the first signal is
// sent.
void KillAndReap(pid_t pid) {
    ::kill(-pid, SIGKILL);  // the whole group: renderers, zygote, GPU process
    ::kill(pid, SIGKILL);
    int status = 0;
    // A signal may interrupt the wait, which is then repeated; any other error, such as no such
    // child, ends it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void RemoveProfile(const std::string& dir) {
    if (dir.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Covers browsers whose owner was not destroyed before exit. Alive and Stop take a reaped child
// out of the registry, because its process id may later belong to another program.
void KillAllAtExit() {
    for (auto& [pid, dir] : Live()) {
        KillAndReap(pid);
        RemoveProfile(dir);
    }
    Live().clear();
}

// Folders pass the X_OK test as well, since for them it means permission to enter, so they are
// excluded separately.
bool Executable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0 &&
           !std::filesystem::is_directory(path);
}

std::string SearchPath(const std::string& name) {
    const char* path = ::getenv("PATH");
    std::string all = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The last entry sets start to size + 1, which ends the loop: "/a:/b" is searched at 0 and 3
    // and ends at 6. Empty entries, which a shell would take as the current folder, are skipped.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string dir = all.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (Executable(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return "";
}

std::string StatusText(int status) {
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace

BrowserProcess::~BrowserProcess() {
    Stop();
}

std::string BrowserProcess::Locate(std::string* why) {
    // A named browser is final: if it cannot be run, the result is empty and the installed ones
    // are not tried. A name with a slash is taken as a path, a bare name is searched on PATH.
    if (auto named = Settings::Find("chromium"); named && !named->empty()) {
        std::string found = named->find('/') != std::string::npos
                                ? (Executable(*named) ? *named : "")
                                : SearchPath(*named);
        if (found.empty() && why)
            *why = "the setting chromium (" + Settings::EnvName("chromium") + ") names \"" +
                   *named + "\", which is not an executable program";
        return found;
    }
    // Comes before PATH, where the same search could find the wrapper instead of the real binary.
    if (Executable(DEBIAN_HEADLESS_SHELL))
        return DEBIAN_HEADLESS_SHELL;
    std::string found = SearchPath(HEADLESS_SHELL_NAME);
    if (found.empty() && why)
        *why = std::string(HEADLESS_SHELL_NAME) + " is not installed (not on PATH, not in " +
               "/usr/lib/chromium); install it or name a browser with " +
               Settings::EnvName("chromium");
    return found;
}

bool BrowserProcess::Start(const std::string& binary, std::string& error) {
    Stop();
    std::string base = ::getenv("TMPDIR") && *::getenv("TMPDIR") ? ::getenv("TMPDIR") : "/tmp";
    // The folder is named after this process, so that the next start can
    // tell a killed game's profile from a running one's and remove it.
    static bool swept = false;
    if (!swept) {
        swept = true;
        ProcessLitter::RemoveDead(base, PROFILE_PREFIX, '-');
    }
    std::string tmpl = base + "/" + PROFILE_PREFIX + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> dir(tmpl.begin(), tmpl.end());
    dir.push_back('\0');
    if (!::mkdtemp(dir.data())) {
        error = "cannot make a browser profile folder in " + base + ": " + std::strerror(errno);
        return false;
    }
    m_ProfileDir = dir.data();

    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        error = std::string("cannot make the browser pipe: ") + std::strerror(errno);
        RemoveProfile(m_ProfileDir);
        m_ProfileDir.clear();
        return false;
    }

    std::vector<std::string> args = {binary,
                                     "--headless",
                                     "--disable-gpu",
                                     // No software GL stand-in for the missing GPU:
                                     // pages draw with the CPU rasterizer, and the
                                     // stand-in's library and buffers (about 10 MiB
                                     // of the browser's own memory) are never loaded.
                                     "--disable-software-rasterizer",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-extensions",
                                     "--disable-default-apps",
                                     "--disable-domain-reliability",
                                     "--disable-client-side-phishing-detection",
                                     "--disable-breakpad",
                                     "--disable-dev-shm-usage",
                                     "--no-pings",
                                     "--mute-audio",
                                     // With no GPU and one page, the GPU and network
                                     // services cost a process each for nothing: in
                                     // the browser process they share its memory.
                                     "--in-process-gpu",
                                     "--enable-features=NetworkServiceInProcess2",
                                     "--remote-debugging-pipe",
                                     "--user-data-dir=" + m_ProfileDir};
    // The sandbox cannot start as root; everyone else keeps it. Without a
    // sandbox the zygotes (two processes forked ahead to set one up) guard
    // nothing and cost their own memory, so the renderer is started directly.
    if (::geteuid() == 0) {
        args.push_back("--no-sandbox");
        args.push_back("--no-zygote");
    }
    args.push_back("about:blank");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    bool verbose = Settings::GetBool("chromium_verbose", false);
    int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("cannot start the browser: ") + std::strerror(errno);
        ::close(sv[0]);
        ::close(sv[1]);
        if (devnull >= 0)
            ::close(devnull);
        RemoveProfile(m_ProfileDir);
        m_ProfileDir.clear();
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        int end = ::fcntl(sv[1], F_DUPFD, 10);
        if (end < 0 || ::dup2(end, 3) < 0 || ::dup2(end, 4) < 0)
            ::_exit(127);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            if (!verbose) {
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
        }
        ::close_range(5, ~0U, 0);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(sv[1]);
    if (devnull >= 0)
        ::close(devnull);
    ::fcntl(sv[0], F_SETFL, ::fcntl(sv[0], F_GETFL) | O_NONBLOCK);
    m_Pid = pid;
    m_Fd = sv[0];
    m_Reaped = false;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        std::atexit(KillAllAtExit);
    }
    Live()[m_Pid] = m_ProfileDir;
    return true;
}

bool BrowserProcess::Alive(std::string* status) {
    if (m_Pid <= 0 || m_Reaped)
        return false;
    int st = 0;
    pid_t r = ::waitpid(m_Pid, &st, WNOHANG);
    if (r == m_Pid) {
        // The process id is free for reuse once reaped, so this flag keeps Stop from signalling
        // it. m_Pid stays set until Stop clears it.
        m_Reaped = true;
        Live().erase(m_Pid);
        ::kill(-m_Pid, SIGKILL);  // helpers left behind by a crashed browser
        // Filled just in the call that reaps the child; later calls return false and leave status
        // as it was.
        if (status)
            *status = StatusText(st);
        return false;
    }
    return true;
}

bool BrowserProcess::AwaitEnd(int timeoutMs, std::string* status) {
    for (int waited = 0;; waited += 5) {
        if (!Alive(status))
            return true;
        if (waited >= timeoutMs)
            return false;
        ::usleep(5000);
    }
}

void BrowserProcess::Stop() {
    if (m_Fd >= 0) {
        ::close(m_Fd);
        m_Fd = -1;
    }
    if (m_Pid > 0) {
        if (!m_Reaped)
            KillAndReap(m_Pid);
        Live().erase(m_Pid);
        m_Pid = -1;
    }
    // The folder goes after the browser is dead, or the browser could still be writing files into
    // it. The members are reset so that Stop can be repeated.
    RemoveProfile(m_ProfileDir);
    m_ProfileDir.clear();
    m_Reaped = false;
}

}  // namespace quorvel::engine
