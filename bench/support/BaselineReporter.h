// A console reporter that prints, after each run, its time as a ratio to
// the run of the same program whose name holds "Baseline" (measured first,
// in the same run), with an optional remark of the benchmark's own.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

class BaselineReporter : public benchmark::ConsoleReporter {
public:
    /// Prints more after the ratio of a run (name, nanoseconds).
    using Remark = std::function<void(const std::string& name, double ns)>;

    explicit BaselineReporter(std::string baselineName, Remark remark = nullptr)
        : m_BaselineName(std::move(baselineName)), m_Remark(std::move(remark)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            double ns = r.GetAdjustedRealTime();
            std::string name = r.benchmark_name();
            if (name.find("Baseline") != std::string::npos) {
                m_Baseline = ns;
            } else if (m_Baseline > 0) {
                std::printf("    %s: %.3fx %s", name.c_str(), ns / m_Baseline, m_BaselineName.c_str());
                if (m_Remark) m_Remark(name, ns);
                std::printf("\n");
            }
        }
    }

private:
    std::string m_BaselineName;
    Remark m_Remark;
    double m_Baseline = 0;
};

}  // namespace benchsupport
