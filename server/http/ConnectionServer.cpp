// Per-connection loop: gather a request (head deadline, body deadline, size
// limits), hand it to the library's request processing, keep the connection
// for the next one or close it.
#include "server/http/ConnectionServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "server/http/ConnectionStream.h"
#include "server/http/ElasticPool.h"
#include "server/http/RequestFramer.h"

namespace devserver::http {
namespace {

using State = RequestFrame::State;
using Clock = ConnectionStream::Clock;

// Clients may send an empty line or two between requests (after a body, by
// an old habit); they are not a request line.
void SkipEmptyLines(std::string& buffer) {
    size_t n = 0;
    while (n < buffer.size() && (buffer[n] == '\r' || buffer[n] == '\n'))
        ++n;
    buffer.erase(0, n);
}

// After an early refusal the peer may still be sending; closing with unread
// bytes would reset the connection and lose the answer, so read a little
// first (bounded, the peer may never stop).
void LingeringClose(ConnectionStream& stream, socket_t sock) {
    ::shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    size_t drained = 0;
    while (drained < 4 * 1024 * 1024) {
        stream.Buffered().clear();
        const ssize_t n = stream.Fill(until);
        if (n <= 0)
            break;
        drained += static_cast<size_t>(n);
    }
}

}  // namespace

ConnectionServer::ConnectionServer()
    : m_stopFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_yieldFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ConnectionServer::~ConnectionServer() {
    if (m_stopFd >= 0)
        ::close(m_stopFd);
    if (m_yieldFd >= 0)
        ::close(m_yieldFd);
}

void ConnectionServer::UseWorkers(size_t minimum, size_t maximum) {
    new_task_queue = [this, minimum, maximum] {
        auto* pool = new ElasticPool(minimum, maximum);
        pool->SetPressureHandlers(
            [this] {
                ++m_yieldsWanted;
                const uint64_t one = 1;
                [[maybe_unused]] auto n = ::write(m_yieldFd, &one, sizeof one);
            },
            [this] { m_yieldsWanted = 0; });
        return pool;
    };
}

bool ConnectionServer::TakeYield() {
    int wanted = m_yieldsWanted.load();
    while (wanted > 0 && !m_yieldsWanted.compare_exchange_weak(wanted, wanted - 1)) {
    }
    if (m_yieldsWanted.load() <= 0) {
        // Silence the bell, then ring again if a yield was wanted meanwhile.
        uint64_t count = 0;
        [[maybe_unused]] auto n = ::read(m_yieldFd, &count, sizeof count);
        if (m_yieldsWanted.load() > 0) {
            const uint64_t one = 1;
            [[maybe_unused]] auto w = ::write(m_yieldFd, &one, sizeof one);
        }
    }
    return wanted > 0;
}

void ConnectionServer::StopServing() {
    // The listening socket first, so that woken connections see the stop.
    stop();
    if (m_stopFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_stopFd, &one, sizeof one);
    }
}

void ConnectionServer::Rearm() {
    if (m_stopFd < 0)
        return;
    uint64_t count = 0;
    [[maybe_unused]] auto n = ::read(m_stopFd, &count, sizeof count);
}

void ConnectionServer::Refuse(ConnectionStream& stream, int status, const char* reason,
                              const char* text) {
    if (m_refused)
        m_refused(status);
    const std::string body(text);
    stream.WriteAll("HTTP/1.1 " + std::to_string(status) + " " + reason +
                    "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

ConnectionServer::Next ConnectionServer::ServeRequest(ConnectionStream& stream, bool first,
                                                      bool last, bool& ok) {
    // A new connection must bring its head within the head limit; a kept
    // one may stay quiet for the keep-alive time before its next request.
    auto headDeadline = Clock::now() + m_limits.head;
    const auto idleDeadline =
        first ? headDeadline : Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    Clock::time_point bodyDeadline{};
    SkipEmptyLines(stream.Buffered());
    RequestFrame frame =
        FrameRequest(stream.Buffered(), m_limits.maxHeadBytes, m_limits.maxBodyBytes);
    bool started = !stream.Buffered().empty();
    while (frame.state == State::NeedMore) {
        if (frame.headBytes > 0 && bodyDeadline == Clock::time_point{}) {
            bodyDeadline = Clock::now() + m_limits.body;
            if (frame.expectBytes > 0) {
                // The peer waits for our word before it sends the body; the
                // library must not say it a second time.
                stream.Buffered().erase(frame.expectAt, frame.expectBytes);
                stream.WriteAll("HTTP/1.1 100 Continue\r\n\r\n");
                frame =
                    FrameRequest(stream.Buffered(), m_limits.maxHeadBytes, m_limits.maxBodyBytes);
                continue;
            }
        }
        const auto deadline = frame.headBytes > 0 ? bodyDeadline
                              : started           ? headDeadline
                                                  : idleDeadline;
        // Only a connection with nothing of a request yet may be asked to yield.
        const ssize_t n = stream.Fill(deadline, started ? -1 : m_yieldFd);
        if (n == ConnectionStream::BELL) {
            if (TakeYield())
                return Next::Close;
            continue;
        }
        if (n <= 0) {
            // A peer that went quiet between requests is simply let go.
            if (n < 0 && started && svr_sock_ != INVALID_SOCKET) {
                Refuse(stream, 408, "Request Timeout", "RequestTimeout");
                return Next::CloseAfterRefusal;
            }
            return Next::Close;
        }
        if (!started) {
            SkipEmptyLines(stream.Buffered());
            if (stream.Buffered().empty())
                continue;
            started = true;
            headDeadline = Clock::now() + m_limits.head;
        }
        frame = FrameRequest(stream.Buffered(), m_limits.maxHeadBytes, m_limits.maxBodyBytes);
    }
    switch (frame.state) {
        case State::Complete:
            break;
        case State::HeadTooLarge:
            Refuse(stream, 431, "Request Header Fields Too Large", "HeadersTooLarge");
            return Next::CloseAfterRefusal;
        case State::BodyTooLarge:
            Refuse(stream, 413, "Payload Too Large", "PayloadTooLarge");
            return Next::CloseAfterRefusal;
        default:
            Refuse(stream, 400, "Bad Request", "BadRequest");
            return Next::CloseAfterRefusal;
    }
    stream.Begin(frame.totalBytes);
    bool closed = false;
    ok = process_request(stream, last, closed, nullptr);
    ok = stream.Flush() && ok;
    // Whatever of the body the handler left unread goes with the request.
    stream.Finish();
    return ok && !closed ? Next::Again : Next::Close;
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ConnectionStream stream(
        sock, m_stopFd,
        std::chrono::milliseconds(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
    bool ok = false;
    Next next = Next::Again;
    for (size_t served = 0;
         next == Next::Again && served < keep_alive_max_count_ && svr_sock_ != INVALID_SOCKET;
         ++served)
        next = ServeRequest(stream, served == 0, served + 1 == keep_alive_max_count_, ok);
    if (next == Next::CloseAfterRefusal)
        LingeringClose(stream, sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace devserver::http
