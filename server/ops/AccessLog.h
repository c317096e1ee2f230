// One JSON line per answered request: time, instance, method, route label,
// status and milliseconds, and for a 404 the path asked for (that is what an
// operator looks for in a broken link). Never the query, a header or a body,
// so never a token, a password or a key; the clients put none in a path.
#pragma once

#include <string>

namespace devserver::ops {

class AccessLog {
public:
    // `target`: "" writes nothing, "-" standard output, else a file to append to.
    AccessLog(const std::string& target, std::string instance);
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    bool Enabled() const { return m_fd >= 0; }
    void SetInstance(std::string instance) { m_instance = std::move(instance); }
    // `path` is the request's path without its query; it is written only
    // for a 404, cut to MAX_PATH bytes.
    void Write(const std::string& method, const std::string& route, int status, double ms,
               const std::string& path = "");

    // The line Write writes, without its newline.
    static std::string Line(const std::string& instance, const std::string& method,
                            const std::string& route, int status, double ms,
                            const std::string& path = "");

    // A longer path is cut, so a client cannot make one line huge.
    static constexpr size_t MAX_PATH = 256;

private:
    int m_fd = -1;
    bool m_ownsFd = false;
    std::string m_instance;
};

}  // namespace devserver::ops
