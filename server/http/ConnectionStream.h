// One accepted connection as the HTTP library's stream: the request that was
// gathered in memory beforehand is read from there, so a handler never waits
// for a slow client; answers go straight to the socket, the head of each
// together with the start of its body.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

namespace devserver::http {

class ConnectionStream : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    // `stopFd` becomes readable when the service stops (-1: never).
    ConnectionStream(socket_t sock, int stopFd, std::chrono::milliseconds writeTimeout);

    // What Fill returns when `bellFd` became readable first.
    static constexpr ssize_t BELL = -2;

    // Receives more bytes into the buffer, waiting until `deadline`: the
    // number received, 0 when the peer closed, -1 on time-out, stop or
    // error, BELL when `bellFd` (-1: none) became readable first.
    ssize_t Fill(Clock::time_point deadline, int bellFd = -1);
    // What arrived and is not yet handed to a request.
    std::string& Buffered() { return m_buffer; }
    // The next `bytes` of the buffer are the request that read() delivers.
    // The first write after it (the answer's head) is held back until the
    // next one or Flush, so that a small answer leaves in one segment
    // instead of two, each a wake-up of the peer.
    void Begin(size_t bytes);
    // Sends what write() held back; false when the peer is gone or too slow.
    bool Flush();
    // Drops the request just handled (read by the handler or not), keeping
    // any bytes of the next one.
    void Finish();
    // Writes the whole text; false when the peer is gone or too slow.
    bool WriteAll(std::string_view text);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_sock; }

private:
    // Sends what is held, then of `more`, in one call, waiting while the
    // socket is full: the bytes of `more` sent, or -1.
    ssize_t Send(const char* more, size_t size);

    struct End {
        bool known = false;
        std::string ip;
        int port = 0;
    };

    socket_t m_sock;
    int m_stopFd;
    std::chrono::milliseconds m_writeTimeout;
    std::string m_buffer;
    size_t m_position = 0;    // next byte read() hands out
    size_t m_end = 0;         // end of the current request
    bool m_holdNext = false;  // the next write is an answer's head
    std::string m_held;       // a head that waits for its body
    mutable End m_remote, m_local;
};

}  // namespace devserver::http
