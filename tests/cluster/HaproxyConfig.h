// The haproxy configuration of a local cluster, shared by the cluster tests
// and bench_cluster (tools/run-cluster writes the same in shell).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace clustertest {

// Round robin over `servers` (name, port) with /healthz checks, listening
// on 127.0.0.1:`port`.
inline std::string HaproxyConfig(int port,
                                 const std::vector<std::pair<std::string, int>>& servers) {
    std::string cfg =
        "global\n"
        "    maxconn 4000\n"
        "defaults\n"
        "    mode http\n"
        "    timeout connect 1s\n"
        "    timeout client 60s\n"
        "    timeout server 60s\n"
        "    timeout http-request 10s\n"
        // Server connections are kept and shared; idle ones go well before
        // the service's keep-alive (5 s) would end them under a request.
        "    http-reuse safe\n"
        // A refused connection (a killed service) never reached it: safe to
        // send elsewhere; anything else is answered as it came.
        "    retries 3\n"
        "    option redispatch 1\n"
        "    retry-on conn-failure\n"
        "frontend front\n"
        "    bind 127.0.0.1:" +
        std::to_string(port) +
        "\n"
        // The services throttle failed logins per client address.
        "    option forwardfor\n"
        "    default_backend services\n"
        "backend services\n"
        "    balance roundrobin\n"
        "    option httpchk GET /healthz\n"
        "    http-check expect status 200\n"
        "    default-server check inter 300ms fall 2 rise 2 pool-purge-delay 1s\n";
    for (const auto& [name, serverPort] : servers)
        cfg += "    server " + name + " 127.0.0.1:" + std::to_string(serverPort) + "\n";
    return cfg;
}

}  // namespace clustertest
