// A program run as a child of the test: its standard output read line by
// line with a deadline, its standard error kept in a file, killed with the
// test process if that dies first.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace clustertest {

class ChildProcess {
public:
    // Starts `argv[0]` with `argv`; Running() is false when it could not.
    ChildProcess(const std::vector<std::string>& argv, const std::string& stderrFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The groups (whole match first) of the first output line that matches
    // `pattern` within `limit`; nothing when the deadline passes or the
    // output ends first.
    std::optional<std::vector<std::string>> WaitForLine(const std::regex& pattern,
                                                        std::chrono::milliseconds limit);
    // Hands the rest of the output to a thread that drops it, so the child
    // never blocks on a full pipe.
    void DrainOutput();

    bool Running();
    pid_t Pid() const { return m_pid; }
    // Sends `signal` and waits (at most `limit`) for the child to end; true
    // when it did. SIGKILL follows when it would not end.
    bool Stop(int signal, std::chrono::milliseconds limit);

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
    bool m_exited = false;
    struct Drain;
    Drain* m_drain = nullptr;
};

}  // namespace clustertest
