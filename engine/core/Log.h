// The engine's log: error, warning and information lines with their texts
// passed exactly. A sink can be installed to capture lines (tests use
// LogCapture).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::engine {

enum class LogLevel { Info, Warning, Error };

/// One logged line.
struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    using Sink = std::function<void(LogLevel, std::string_view)>;
    /// Adds a sink that sees every line; returns its handle for RemoveSink.
    static int AddSink(Sink sink);
    static void RemoveSink(int handle);
    /// Whether lines also go to standard error (on by default).
    static void SetConsole(bool on);
};

/// Captures every line logged while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& Lines() const { return m_Lines; }
    /// Texts of the lines of one level, in order.
    std::vector<std::string> Texts(LogLevel level) const;
    /// Whether some line of any level has exactly this text.
    bool Has(std::string_view text) const;
    /// Whether some line contains this text.
    bool Contains(std::string_view part) const;
    void Clear() { m_Lines.clear(); }

private:
    std::vector<LogLine> m_Lines;
    int m_Handle;
};

}  // namespace quorvel::engine
