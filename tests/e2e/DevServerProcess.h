// The reference service as a child process for end-to-end tests: a fresh
// data folder, a free port, the games file given, stopped with the fixture.
// Its access log is off: the kill tests run it for hours of requests.
#pragma once

#include <string>

#include "tests/support/ServiceProcess.h"

namespace e2e {

class DevServerProcess : public testsupport::ServiceProcess {
public:
    /// Starts the service; port() is 0 when it did not come up.
    DevServerProcess(const std::string& binary, const std::string& gamesFile,
                     const std::string& dataDir)
        : ServiceProcess(binary, {"--host", "127.0.0.1", "--data", dataDir, "--games", gamesFile,
                                  "--access-log", "off"}) {}
    ~DevServerProcess() { Stop(); }

    DevServerProcess(const DevServerProcess&) = delete;
    DevServerProcess& operator=(const DevServerProcess&) = delete;
};

}  // namespace e2e
