// The reference service as a child process on 127.0.0.1 for end-to-end
// tests: a fresh data folder, a free port, its output drained on a thread
// so that it never blocks on a full pipe, stopped with the fixture.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>

namespace e2e {

class DevServerProcess {
public:
    /// Starts the service; port() is 0 when it did not come up.
    DevServerProcess(const std::string& binary, const std::string& gamesFile, const std::string& dataDir) {
        int out[2];
        if (::pipe(out) != 0) return;
        m_Pid = ::fork();
        if (m_Pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(binary.c_str(), binary.c_str(), "--host", "127.0.0.1", "--port", "0", "--data", dataDir.c_str(),
                    "--games", gamesFile.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        m_Out = out[0];
        const std::regex listening(R"(quorvel-devserver listening on http://127\.0\.0\.1:(\d+))");
        std::string line;
        char c = 0;
        while (::read(m_Out, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (firstLine.empty()) firstLine = line;
            std::smatch m;
            if (std::regex_match(line, m, listening)) {
                m_Port = std::stoi(m[1]);
                break;
            }
            line.clear();
        }
        m_Drain = std::thread([fd = m_Out] {
            char buf[4096];
            while (::read(fd, buf, sizeof buf) > 0) {
            }
        });
    }

    ~DevServerProcess() {
        if (m_Pid > 0) {
            ::kill(m_Pid, SIGTERM);
            int status = 0;
            ::waitpid(m_Pid, &status, 0);
        }
        if (m_Drain.joinable()) m_Drain.join();  // the pipe ends with the service
        if (m_Out >= 0) ::close(m_Out);
    }

    DevServerProcess(const DevServerProcess&) = delete;
    DevServerProcess& operator=(const DevServerProcess&) = delete;

    int port() const { return m_Port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_Port); }
    /// The service's first line, for failure messages.
    std::string firstLine;

private:
    pid_t m_Pid = -1;
    int m_Out = -1;
    int m_Port = 0;
    std::thread m_Drain;
};

}  // namespace e2e
