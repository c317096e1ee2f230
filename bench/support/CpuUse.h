// Where a benchmark's CPU went: the CPU seconds of chosen processes, of
// this process (the client side), and how busy the whole machine was, so
// that a figure can say whether the machine, not the code, set its limit.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace benchsupport {

// CPU seconds used so far by the processes that `keep` accepts (by pid and
// parent pid), read from /proc.
inline double ProcessCpuSeconds(const std::function<bool(pid_t pid, pid_t parent)>& keep) {
    namespace fs = std::filesystem;
    double total = 0;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string text;
        try {
            std::ifstream in(entry.path() / "stat");
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {
            continue;  // the process ended while it was read
        }
        const size_t close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size())
            continue;
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        std::vector<std::string> fields;
        while (rest >> field && fields.size() < 13)
            fields.push_back(field);
        if (fields.size() < 13)
            continue;
        if (!keep(std::stoi(name), std::stoi(fields[1])))
            continue;
        total += (std::stod(fields[11]) + std::stod(fields[12])) / tick;
    }
    return total;
}

// CPU seconds this process (every thread) used so far.
inline double SelfCpuSeconds() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// Busy CPU seconds of the whole machine so far, every process of every
// user counted (the first line of /proc/stat: user, nice, system, irq and
// softirq; idle, I/O wait and the time the host gave to other machines
// left out).
inline double MachineBusySeconds() {
    std::ifstream in("/proc/stat");
    std::string cpu;
    in >> cpu;
    if (cpu != "cpu")
        return 0;
    std::vector<double> ticks;
    double value = 0;
    while (ticks.size() < 7 && in >> value)
        ticks.push_back(value);
    if (ticks.size() < 7)
        return 0;
    double busy = 0;
    for (size_t i = 0; i < ticks.size(); ++i)
        if (i != 3 && i != 4)  // idle, iowait
            busy += ticks[i];
    return busy / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace benchsupport
