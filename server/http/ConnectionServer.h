// The service's HTTP listener: the library's routing and answers, with each
// connection's requests gathered whole, under deadlines, before a handler
// runs, on a worker pool that grows instead of queueing behind slow peers.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>

namespace devserver::http {

class ConnectionStream;

class ConnectionServer : public httplib::Server {
public:
    struct Limits {
        // From the first byte (or the accept) to the blank line of the head.
        std::chrono::milliseconds head{10'000};
        // From the blank line to the last byte of the body.
        std::chrono::milliseconds body{30'000};
        size_t maxHeadBytes = 64 * 1024;
        size_t maxBodyBytes = 1024 * 1024;
    };

    ConnectionServer();
    ~ConnectionServer() override;
    ConnectionServer(const ConnectionServer&) = delete;
    ConnectionServer& operator=(const ConnectionServer&) = delete;

    // Call before serving.
    void SetLimits(const Limits& limits) { m_limits = limits; }
    // Serves on an ElasticPool of `minimum` to `maximum` threads. When it is
    // full and a new connection waits, one connection that sits idle between
    // requests gives its thread up (it is closed, as keep-alive allows).
    // Call before serving.
    void UseWorkers(size_t minimum, size_t maximum);
    // Stops accepting and wakes every connection that waits for a request,
    // so that idle keep-alive connections close at once.
    void StopServing();
    // Before serving again after StopServing.
    void Rearm();

private:
    enum class Next { Again, Close, CloseAfterRefusal };

    bool process_and_close_socket(socket_t sock) override;
    // Gathers and handles one request of the connection.
    Next ServeRequest(ConnectionStream& stream, bool first, bool last, bool& ok);
    // Answers a request that never reached routing.
    void Refuse(ConnectionStream& stream, int status, const char* reason, const char* text);

    // A connection waiting for its next request takes one of these and closes.
    bool TakeYield();

    Limits m_limits;
    int m_stopFd = -1;
    // Rung when idle connections should give their threads up.
    int m_yieldFd = -1;
    std::atomic<int> m_yieldsWanted{0};
};

}  // namespace devserver::http
