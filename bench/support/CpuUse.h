// Where a benchmark's CPU went: the CPU seconds of chosen processes, of
// this process (the client side), and how busy the whole machine was, so
// that a figure can say whether the machine, not the code, set its limit.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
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

// Busy CPU seconds so far of the whole machine (first) and of each core
// (then core N at N + 1), every process of every user counted: user, nice,
// system, irq and softirq of /proc/stat; idle, I/O wait and the time the
// host gave to other machines left out.
inline std::vector<double> BusySeconds() {
    std::vector<double> out;
    std::ifstream in("/proc/stat");
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("cpu", 0) != 0)
            break;
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        const size_t slot =
            name == "cpu" ? 0 : static_cast<size_t>(std::atoi(name.c_str() + 3)) + 1;
        double ticks[7] = {};
        for (double& t : ticks)
            fields >> t;
        if (out.size() <= slot)
            out.resize(slot + 1, 0);
        out[slot] = (ticks[0] + ticks[1] + ticks[2] + ticks[5] + ticks[6]) / tick;
    }
    return out;
}

// Busy seconds between two BusySeconds() readings: the machine's when
// `cores` is empty, else the sum over those cores.
inline double BusyBetween(const std::vector<double>& before, const std::vector<double>& after,
                          const std::vector<int>& cores) {
    auto at = [](const std::vector<double>& v, size_t i) { return i < v.size() ? v[i] : 0.0; };
    if (cores.empty())
        return at(after, 0) - at(before, 0);
    double total = 0;
    for (int cpu : cores)
        total += at(after, static_cast<size_t>(cpu) + 1) - at(before, static_cast<size_t>(cpu) + 1);
    return total;
}

}  // namespace benchsupport
