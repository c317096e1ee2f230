// The one line every benchmark prints per figure, which tools/run-bench
// gathers into the closing table of `make bench` (format: bench/README.md).
#pragma once

#include <cstdio>
#include <string>

namespace benchsupport {

/// Prints `FIGURE <name> <value> <unit> <op> <target> <note>`; `op` is "<=" or
/// ">=" (the table says whether the value meets the target) or "-" for a
/// figure shown without a target.
inline void PrintFigure(const std::string& name, double value, const std::string& unit,
                        const std::string& op, double target, const std::string& note = "") {
    if (op == "-")
        std::printf("FIGURE %s %.6g %s - - %s\n", name.c_str(), value, unit.c_str(), note.c_str());
    else
        std::printf("FIGURE %s %.6g %s %s %.6g %s\n", name.c_str(), value, unit.c_str(), op.c_str(),
                    target, note.c_str());
    std::fflush(stdout);
}

/// A figure shown for what it says, with no target of its own.
inline void PrintInfo(const std::string& name, double value, const std::string& unit,
                      const std::string& note = "") {
    PrintFigure(name, value, unit, "-", 0, note);
}

/// A figure whose measurement failed: the table counts it as failed, never as
/// a value of 0.
inline void PrintFailedFigure(const std::string& name, const std::string& why) {
    std::printf("FIGURE %s 0 - - - FAILED: %s\n", name.c_str(), why.c_str());
    std::fflush(stdout);
}

}  // namespace benchsupport
