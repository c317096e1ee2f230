// The CPU time of the serving side of an in-process benchmark: the
// process's CPU time over a run less what the client threads spent, so
// that a rate can also be given per CPU-second of the service itself.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "bench/support/LoopbackLoad.h"

namespace benchsupport {

inline double CpuSeconds(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The service's CPU time over one run: the process's, less what the client
// threads spent (each adds its own when its loop ends). Thread 0 puts it
// in the run's "server_cpu_s" counter.
class ServerCpu {
public:
    explicit ServerCpu(benchmark::State& state) : m_state(state) {}

    template <typename F>
    void Drive(const std::string& name, F&& request) {
        static std::atomic<double> clientCpu{0};
        static std::atomic<int> reported{0};
        if (m_state.thread_index() == 0) {
            clientCpu = 0;
            reported = 0;
        }
        double threadStart = 0;
        double processStart = 0;
        bool first = true;
        benchsupport::Drive(m_state, name, [&](int64_t i) {
            if (first) {  // inside the timed loop, after the start barrier
                first = false;
                threadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            }
            return request(i);
        });
        const double processEnd = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        double mine = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        for (double seen = clientCpu.load(); !clientCpu.compare_exchange_weak(seen, seen + mine);) {
        }
        ++reported;
        if (m_state.thread_index() != 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reported.load() < m_state.threads() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (reported.load() < m_state.threads()) {
            m_state.SkipWithError("client threads did not report their CPU time");
            return;
        }
        m_state.counters["server_cpu_s"] = processEnd - processStart - clientCpu.load();
    }

private:
    benchmark::State& m_state;
};

}  // namespace benchsupport
