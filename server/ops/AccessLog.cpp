// Access lines go out with one write each, so lines of concurrent requests
// never interleave.
#include "server/ops/AccessLog.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

namespace devserver::ops {

AccessLog::AccessLog(const std::string& target, std::string instance)
    : m_instance(std::move(instance)) {
    if (target == "-") {
        m_fd = STDOUT_FILENO;
        // A reader of the output that went away (a closed pipe) must cost
        // the lines, not the service.
        ::signal(SIGPIPE, SIG_IGN);
    } else if (!target.empty()) {
        m_fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        m_ownsFd = m_fd >= 0;
    }
}

AccessLog::~AccessLog() {
    if (m_ownsFd)
        ::close(m_fd);
}

std::string AccessLog::Line(const std::string& instance, const std::string& method,
                            const std::string& route, int status, double ms,
                            const std::string& path) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char ts[96];
    std::snprintf(ts, sizeof ts, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    nlohmann::ordered_json line = {{"ts", ts},         {"instance", instance},
                                   {"method", method}, {"route", route},
                                   {"status", status}, {"ms", std::round(ms * 1000) / 1000}};
    if (status == 404 && !path.empty()) {
        // Whatever a caller sent after the path stays out, even if the
        // caller handed over the whole target.
        line["path"] = path.substr(0, std::min(path.find('?'), MAX_PATH));
    }
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AccessLog::Write(const std::string& method, const std::string& route, int status, double ms,
                      const std::string& path) {
    if (m_fd < 0)
        return;
    const std::string text = Line(m_instance, method, route, status, ms, path) + "\n";
    // A full disk or a closed pipe costs the line, never the request.
    [[maybe_unused]] ssize_t written = ::write(m_fd, text.data(), text.size());
}

}  // namespace devserver::ops
