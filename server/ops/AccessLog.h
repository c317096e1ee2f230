// One JSON line per answered request: time, instance, method, route label,
// status and milliseconds. Never the query, a header or a body, so never a
// token, a password or a key.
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
    void Write(const std::string& method, const std::string& route, int status, double ms);

    // The line Write writes, without its newline.
    static std::string Line(const std::string& instance, const std::string& method,
                            const std::string& route, int status, double ms);

private:
    int m_fd = -1;
    bool m_ownsFd = false;
    std::string m_instance;
};

}  // namespace devserver::ops
