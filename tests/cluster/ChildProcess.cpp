// fork and exec, with nothing but async-signal-safe calls between them.
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace clustertest {

struct ChildProcess::Drain {
    std::thread thread;
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& stderrFile) {
    // Built before the fork because allocating memory in the child is not async-signal-safe. The
    // pointers borrow from `argv`, which outlives the execv call.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2];
    // On failure m_pid and m_out both stay -1, so Running() is false and WaitForLine() finds
    // nothing. O_CLOEXEC drops both pipe ends at exec, while the dup2 copy on standard output
    // survives.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    const int err = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Taken before the fork so the child can tell whether its parent died before prctl took
    // effect; no death signal would come in that case.
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(out[1], STDOUT_FILENO);
        if (err >= 0)
            ::dup2(err, STDERR_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (err >= 0)
        ::close(err);
    m_out = out[0];
}

// The order matters: the child's end lets the drain thread read end of file, the join waits for
// that, and only then is the descriptor it reads closed.
ChildProcess::~ChildProcess() {
    if (m_pid > 0 && !m_exited)
        Stop(SIGTERM, std::chrono::seconds(5));
    if (m_drain) {
        if (m_drain->thread.joinable())
            m_drain->thread.join();
        delete m_drain;
    }
    if (m_out >= 0)
        ::close(m_out);
}

// Lines are consumed as they are searched, matching or not, and the rest stays in m_buffer for the
// next call. With "a\nb\nc" buffered, a search for b drops a, returns b and leaves c.
std::optional<std::vector<std::string>> ChildProcess::WaitForLine(const std::regex& pattern,
                                                                  std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        size_t newline;
        while ((newline = m_buffer.find('\n')) != std::string::npos) {
            const std::string line = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 1);
            std::smatch m;
            if (std::regex_search(line, m, pattern)) {
                std::vector<std::string> groups;
                for (const auto& g : m)
                    groups.push_back(g.str());
                return groups;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_out < 0)
            return std::nullopt;
        pollfd fd{m_out, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the time left is worked out
        // afresh.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(m_out, chunk, sizeof chunk);
        if (n <= 0)
            return std::nullopt;
        m_buffer.append(chunk, static_cast<size_t>(n));
    }
}

// Call it after the last WaitForLine(), since both read the same pipe and would split its bytes
// between them.
void ChildProcess::DrainOutput() {
    if (m_drain || m_out < 0)
        return;
    m_drain = new Drain;
    m_drain->thread = std::thread([fd = m_out] {
        char chunk[4096];
        while (::read(fd, chunk, sizeof chunk) > 0) {
        }
    });
}

bool ChildProcess::Running() {
    if (m_pid <= 0 || m_exited)
        return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // waitpid has reaped the child, so its pid may be reused; m_exited keeps later calls from
        // signalling or waiting on it.
        m_exited = true;
        return false;
    }
    return true;
}

bool ChildProcess::Stop(int signal, std::chrono::milliseconds limit) {
    if (m_pid <= 0 || m_exited)
        return true;
    ::kill(m_pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exited = true;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_exited = true;
    return false;
}

}  // namespace clustertest
