// The reference service as a real child process for tests: started on a
// free port (it must say it listens on 127.0.0.1) with the arguments given, its "listening" line
// awaited for a bounded time, stopped by SIGTERM (with its exit status) or
// killed outright.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace testsupport {

class ServiceProcess {
public:
    /// Starts `binary --port 0` followed by `args`; port() is 0 when no
    /// "listening on http://127.0.0.1:PORT" line came within `seconds`.
    ServiceProcess(const std::string& binary, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env = {}, double seconds = 30) {
        // No access log unless asked for: the "listening" line is then on
        // standard output, where it is awaited (a later option wins).
        std::vector<std::string> argv = {binary, "--port", "0", "--access-log", "off"};
        argv.insert(argv.end(), args.begin(), args.end());
        m_Process = std::make_unique<ChildProcess>(argv, env);
        const std::regex listening(R"(quorvel-devserver listening on http://127\.0\.0\.1:(\d+))");
        m_Process->WaitForLine(
            [&](const std::string& line) {
                if (firstLine.empty())
                    firstLine = line;
                std::smatch m;
                if (!std::regex_match(line, m, listening))
                    return false;
                m_Port = std::stoi(m[1]);
                return true;
            },
            seconds);
        if (m_Port == 0 && firstLine.empty())
            firstLine = "(no line within " + std::to_string(seconds) + " s) " + m_Process->Output();
    }

    int port() const { return m_Port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_Port); }
    pid_t pid() const { return m_Process->pid(); }
    ChildProcess& process() { return *m_Process; }

    /// SIGTERM and reap: the exit status, -1 when it did not end by itself
    /// within `seconds` (it is then killed).
    int Stop(double seconds = 20) {
        m_Process->Signal(SIGTERM);
        const int status = m_Process->Wait(seconds);
        if (status == -1) {
            m_Process->Kill();
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    /// SIGKILL and reap.
    void Kill() { m_Process->Kill(); }

    /// The service's first line of output, for failure messages.
    std::string firstLine;

private:
    std::unique_ptr<ChildProcess> m_Process;
    int m_Port = 0;
};

}  // namespace testsupport
