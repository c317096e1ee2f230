// A console reporter that prints, after each run, its time as a ratio to
// the run of the same program whose name holds "Baseline" (measured first,
// in the same run), with an optional remark of the benchmark's own. With a
// figure prefix, each ratio is also printed as a FIGURE line (Figure.h),
// against its target where one was given.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/Figure.h"

namespace benchsupport {

class BaselineReporter : public benchmark::ConsoleReporter {
public:
    /// Prints more after the ratio of a run (name, nanoseconds).
    using Remark = std::function<void(const std::string& name, double ns)>;

    explicit BaselineReporter(std::string baselineName, Remark remark = nullptr)
        : m_BaselineName(std::move(baselineName)), m_Remark(std::move(remark)) {}

    /// Runs after a run's line has ended (name, nanoseconds): where a
    /// benchmark prints FIGURE lines of its own, which must start a line.
    void SetFigures(Remark figures) { m_Figures = std::move(figures); }
    /// FIGURE lines named <prefix>.<benchmark without BM_ and arguments>.
    void SetFigurePrefix(std::string prefix) { m_Prefix = std::move(prefix); }
    /// The ratio of runs whose name holds `match` has a target (op "<=" or ">=").
    void AddTarget(std::string match, std::string op, double target) {
        m_Targets.push_back({std::move(match), std::move(op), target});
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.error_occurred)
                continue;
            double ns = r.GetAdjustedRealTime();
            std::string name = r.benchmark_name();
            if (name.find("Baseline") != std::string::npos) {
                m_Baseline = ns;
            } else if (m_Baseline > 0) {
                std::printf("    %s: %.3fx %s", name.c_str(), ns / m_Baseline,
                            m_BaselineName.c_str());
                if (m_Remark)
                    m_Remark(name, ns);
                std::printf("\n");
                if (m_Figures) m_Figures(name, ns);
                if (!m_Prefix.empty())
                    PrintRatio(r.run_name.function_name, ns / m_Baseline);
            }
        }
    }

private:
    struct Target {
        std::string match, op;
        double value;
    };

    void PrintRatio(std::string name, double ratio) const {
        if (name.rfind("BM_", 0) == 0)
            name = name.substr(3);
        const std::string figure = m_Prefix + "." + name + "_vs_baseline";
        const std::string note = "time against " + m_BaselineName;
        for (const Target& t : m_Targets)
            if (name.find(t.match) != std::string::npos)
                return PrintFigure(figure, ratio, "x", t.op, t.value, note);
        PrintInfo(figure, ratio, "x", note);
    }

    std::string m_BaselineName;
    Remark m_Remark;
    Remark m_Figures;
    double m_Baseline = 0;
    std::string m_Prefix;
    std::vector<Target> m_Targets;
};

}  // namespace benchsupport
