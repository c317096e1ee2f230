// A program of ours run as a real child process for kill and restart tests:
// extra environment, its stdout read line by line on a thread (stderr kept
// too), waits that end at a deadline, SIGKILL, and a reap that never hangs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    /// Starts `argv[0]` with `env` added to (or replacing in) this process's
    /// environment. pid() is -1 when it could not start.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env = {}) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            std::string kv(*e);
            if (!env.count(kv.substr(0, kv.find('='))))
                envText.push_back(kv);
        }
        for (auto& [k, v] : env)
            envText.push_back(k + "=" + v);
        std::vector<char*> args, envp;
        std::vector<std::string> argText = argv;
        for (auto& a : argText)
            args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t parent = ::getpid();
        m_Pid = ::fork();
        if (m_Pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        m_Readers.emplace_back([this, fd = out[0]] { Read(fd, m_Lines); });
        m_Readers.emplace_back([this, fd = err[0]] { Read(fd, m_ErrLines); });
    }

    ~ChildProcess() {
        Kill();
        for (auto& t : m_Readers)
            if (t.joinable())
                t.join();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_Pid; }

    /// Waits until a line of stdout (from the `from`th on) satisfies `match`;
    /// false at the deadline or when the output ended without one.
    bool WaitForLine(const std::function<bool(const std::string&)>& match, double seconds,
                     size_t from = 0) {
        return WaitIn(m_Lines, match, seconds, from);
    }
    /// The same for a line of stderr.
    bool WaitForErrLine(const std::function<bool(const std::string&)>& match, double seconds,
                        size_t from = 0) {
        return WaitIn(m_ErrLines, match, seconds, from);
    }

    /// SIGKILL (when it still runs) and reap; the wait status, -1 when it could
    /// not be reaped within `seconds`.
    int Kill(double seconds = 20) {
        if (m_Pid > 0 && !m_Reaped)
            ::kill(m_Pid, SIGKILL);
        return Wait(seconds);
    }

    /// Signals without reaping.
    void Signal(int sig) {
        if (m_Pid > 0 && !m_Reaped)
            ::kill(m_Pid, sig);
    }

    /// Reaps the child; its wait status, -1 when it still ran at the deadline.
    int Wait(double seconds) {
        if (m_Pid <= 0)
            return -1;
        if (m_Reaped)
            return m_Status;
        auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds));
        while (true) {
            pid_t r = ::waitpid(m_Pid, &m_Status, WNOHANG);
            if (r == m_Pid) {
                m_Reaped = true;
                return m_Status;
            }
            if (Clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    /// Every stdout line so far.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }
    /// stdout and stderr so far, for failure messages (the last `max` characters).
    std::string Output(size_t max = 6000) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::string all;
        for (auto& l : m_Lines)
            all += l + "\n";
        for (auto& l : m_ErrLines)
            all += "[stderr] " + l + "\n";
        return all.size() > max ? "..." + all.substr(all.size() - max) : all;
    }
    bool ErrHas(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (auto& l : m_ErrLines)
            if (l.find(text) != std::string::npos)
                return true;
        for (auto& l : m_Lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    bool WaitIn(const std::vector<std::string>& lines,
                const std::function<bool(const std::string&)>& match, double seconds, size_t from) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds));
        const int ended = &lines == &m_Lines ? 1 : 2;
        size_t seen = from;
        while (true) {
            for (; seen < lines.size(); ++seen)
                if (match(lines[seen]))
                    return true;
            if ((m_Ended & ended) && seen == lines.size())
                return false;
            if (m_Changed.wait_until(lock, deadline) == std::cv_status::timeout) {
                for (; seen < lines.size(); ++seen)
                    if (match(lines[seen]))
                        return true;
                return false;
            }
        }
    }

    void Read(int fd, std::vector<std::string>& into) {
        std::string line;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
            if (n < 0)
                continue;
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] == '\n') {
                    into.push_back(line);
                    line.clear();
                } else {
                    line += buf[i];
                }
            }
            m_Changed.notify_all();
        }
        ::close(fd);
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!line.empty())
            into.push_back(line);  // a line cut by the kill
        // Which streams ended: 1 stdout, 2 stderr.
        m_Ended |= &into == &m_Lines ? 1 : 2;
        m_Changed.notify_all();
    }

    pid_t m_Pid = -1;
    int m_Status = 0;
    bool m_Reaped = false;
    int m_Ended = 0;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Lines, m_ErrLines;
    std::vector<std::thread> m_Readers;
};

}  // namespace testsupport
