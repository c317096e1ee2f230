// Log lines go to standard error and to the installed sinks.
#include "quorvel/engine/core/Log.h"

#include <cstdio>
#include <map>

namespace quorvel::engine {

namespace {
// Sends each log line to standard error, if that is switched on, and then to the sinks in the
// order of their handles. One state shared by the whole process holds the sinks and the console
// switch. LogCapture is itself such a sink, installed by its constructor and removed by its
// destructor.
struct LogState {
    std::map<int, Log::Sink> sinks;
    int next = 1;
    bool console = true;
};
LogState& State() {
    static LogState s;
    return s;
}
const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return "[error] ";
        case LogLevel::Warning:
            return "[warning] ";
        default:
            return "[info] ";
    }
}
}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    if (State().console) {
        // The explicit length is needed because a string_view need not end in a null character.
        std::fprintf(stderr, "%s%.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
    }
    // Copy, so that a sink may remove itself while it runs.
    auto sinks = State().sinks;
    // Walking the copy also means that a sink added during this pass first sees the next line.
    for (auto& [handle, sink] : sinks) sink(level, text);
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

int Log::AddSink(Sink sink) {
    // Handles count up from 1 and are not given out again, so an old handle cannot remove a later
    // sink.
    int h = State().next++;
    State().sinks[h] = std::move(sink);
    return h;
}

void Log::RemoveSink(int handle) { State().sinks.erase(handle); }
void Log::SetConsole(bool on) { State().console = on; }

LogCapture::LogCapture() {
    // The sink holds this object's address, so the capture must stay in place while it is
    // installed.
    m_Handle = Log::AddSink([this](LogLevel level, std::string_view text) {
        // Copies the text, since the view may point into a temporary string of the caller.
        m_Lines.push_back({level, std::string(text)});
    });
}

LogCapture::~LogCapture() { Log::RemoveSink(m_Handle); }

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
    std::vector<std::string> out;
    for (auto& l : m_Lines)
        if (l.level == level) out.push_back(l.text);
    return out;
}

bool LogCapture::Has(std::string_view text) const {
    for (auto& l : m_Lines)
        if (l.text == text) return true;
    return false;
}

bool LogCapture::Contains(std::string_view part) const {
    for (auto& l : m_Lines)
        if (l.text.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace quorvel::engine
