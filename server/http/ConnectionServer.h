// The service's HTTP listener: the library's routing and answers, with each
// connection's requests gathered whole, under deadlines, before a handler
// runs, on a worker pool that grows instead of queueing behind slow peers.
#pragma once

#include <httplib.h>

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

    void SetLimits(const Limits& limits) { m_limits = limits; }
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

    Limits m_limits;
    int m_stopFd = -1;
};

}  // namespace devserver::http
