// A throwaway PostgreSQL cluster for one test process: copied from a
// template made once per machine and started on a free port in a private
// folder, so parallel test processes never share a cluster or a port.
#pragma once

#include <memory>
#include <string>

namespace testsupport {

class PostgresCluster {
public:
    // Starts a cluster; null with `why` set when PostgreSQL is not usable here.
    static std::unique_ptr<PostgresCluster> Start(std::string& why);
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // Connection URL of the cluster's default database.
    std::string Url() const;
    // The cluster's data folder.
    std::string DataDir() const { return m_dir + "/data"; }
    // Stops the server (fast: open sessions are ended) and starts it again
    // on the same port and data, for tests of outages. False on failure.
    bool Stop();
    // Stops it as a crash would: no shutdown checkpoint, and unlogged
    // tables come back empty.
    bool Crash();
    bool StartAgain();

private:
    PostgresCluster() = default;

    std::string m_dir;
    std::string m_bin;
    int m_port = 0;
    bool m_running = false;
};

}  // namespace testsupport
