// Splits the cores this program may use into named groups, so that the
// sides of a benchmark (clients, balancer, database, each service) run on
// cores of their own instead of taking turns on every core. A child started
// while the calling thread is pinned keeps that thread's cores.
#pragma once

#include <sched.h>

#include <string>
#include <vector>

namespace benchsupport {

class CoreSplit {
public:
    // The cores the calling thread may run on now.
    CoreSplit() : m_all(ThisThread()), m_free(m_all) {}

    static std::vector<int> ThisThread() {
        std::vector<int> out;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0)
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &set))
                    out.push_back(cpu);
        return out;
    }

    // Cores this process may use.
    size_t Cores() const { return m_all.size(); }
    // Cores not taken by any group yet.
    size_t Left() const { return m_free.size(); }

    // Takes `count` of the cores left (fewer when fewer are left).
    std::vector<int> Take(size_t count) {
        const size_t n = count < m_free.size() ? count : m_free.size();
        std::vector<int> out(m_free.begin(), m_free.begin() + static_cast<long>(n));
        m_free.erase(m_free.begin(), m_free.begin() + static_cast<long>(n));
        return out;
    }

    // Pins the calling thread to `cores`; false when empty or the kernel
    // refused.
    static bool PinThisThread(const std::vector<int>& cores) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : cores)
            CPU_SET(cpu, &set);
        return !cores.empty() && ::sched_setaffinity(0, sizeof set, &set) == 0;
    }
    // "0-3,7" for a list of cores.
    static std::string Text(const std::vector<int>& cores) {
        std::string out;
        for (size_t i = 0; i < cores.size();) {
            size_t j = i;
            while (j + 1 < cores.size() && cores[j + 1] == cores[j] + 1)
                ++j;
            out += (out.empty() ? "" : ",") + std::to_string(cores[i]);
            if (j > i)
                out += "-" + std::to_string(cores[j]);
            i = j + 1;
        }
        return out.empty() ? "-" : out;
    }

private:
    std::vector<int> m_all;
    std::vector<int> m_free;
};

}  // namespace benchsupport
