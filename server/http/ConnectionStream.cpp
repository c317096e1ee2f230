// Socket reads with deadlines, and the in-memory request handed to handlers.
#include "server/http/ConnectionStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace devserver::http {
namespace {

// Carries a connection through a repeated cycle: Fill appends what the socket delivers to
// m_buffer, Begin marks its front as the current request, read hands that part out from memory,
// and Finish cuts it off. Answers go the other way: the first write after Begin is copied into
// m_held, and a later write or Flush has Send put it on the socket ahead of any body. Nothing here
// locks, so a stream must be used by one thread at a time.
void Address(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

int MillisecondsUntil(ConnectionStream::Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - ConnectionStream::Clock::now());
    // A deadline already past gives 0, so poll checks once without waiting; a negative value would
    // make it wait without limit.
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60'000));
}

}  // namespace

ConnectionStream::ConnectionStream(socket_t sock, int stopFd,
                                   std::chrono::milliseconds writeTimeout)
    : m_sock(sock), m_stopFd(stopFd), m_writeTimeout(writeTimeout) {}

ssize_t ConnectionStream::Fill(Clock::time_point deadline, int bellFd) {
    for (;;) {
        // Unused slots hold -1, which poll skips.
        pollfd fds[3] = {{m_sock, POLLIN, 0}, {m_stopFd, POLLIN, 0}, {bellFd, POLLIN, 0}};
        // The time left is worked out anew on each pass, so signals and spurious wake-ups do not
        // restart the wait.
        const int ready = ::poll(fds, 3, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (fds[1].revents & POLLIN))
            return -1;
        // Bytes that came together with the bell win: BELL is returned only when the socket has no
        // data, hang-up or error to report.
        if ((fds[2].revents & POLLIN) && !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            return BELL;
        char chunk[16 * 1024];
        const ssize_t n = ::recv(m_sock, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n > 0)
            m_buffer.append(chunk, static_cast<size_t>(n));
        return n < 0 ? -1 : n;
    }
}

void ConnectionStream::Begin(size_t bytes) {
    m_position = 0;
    // With 700 bytes buffered, Begin(500) lets read deliver 500 and leaves 200 for the next
    // request; the clamp keeps m_end inside the buffer.
    m_end = std::min(bytes, m_buffer.size());
    m_holdNext = true;
}

bool ConnectionStream::Flush() {
    m_holdNext = false;
    while (!m_held.empty())
        if (Send(nullptr, 0) < 0)
            return false;
    return true;
}

void ConnectionStream::Finish() {
    m_buffer.erase(0, m_end);
    m_position = m_end = 0;
}

bool ConnectionStream::WriteAll(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(text.data(), text.size());
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool ConnectionStream::is_readable() const {
    return m_position < m_end;
}

bool ConnectionStream::is_writable() const {
    pollfd fd{m_sock, POLLOUT, 0};
    return ::poll(&fd, 1, static_cast<int>(m_writeTimeout.count())) > 0 &&
           (fd.revents & (POLLERR | POLLHUP)) == 0;
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    const size_t n = std::min(size, m_end - m_position);
    std::memcpy(ptr, m_buffer.data() + m_position, n);
    m_position += n;
    return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    if (m_holdNext) {
        m_holdNext = false;
        // Copied because the caller may reuse its memory before the head leaves. The head is
        // reported as sent here, so a failure to send it shows only in a later write or Flush.
        m_held.assign(ptr, size);
        return static_cast<ssize_t>(size);
    }
    // The held head must be gone before any byte of `ptr` counts as sent.
    ssize_t sent = 0;
    do
        sent = Send(ptr, size);
    while (sent == 0 && !m_held.empty());
    return sent;
}

ssize_t ConnectionStream::Send(const char* more, size_t size) {
    std::string& held = m_held;
    const auto deadline = Clock::now() + m_writeTimeout;
    // These pointers stay valid across the retries below because held is changed only just before
    // returning.
    iovec parts[2] = {{held.data(), held.size()}, {const_cast<char*>(more), size}};
    msghdr message{};
    message.msg_iov = held.empty() ? parts + 1 : parts;
    message.msg_iovlen = held.empty() ? 1 : 2;
    for (;;) {
        const ssize_t n = ::sendmsg(m_sock, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            const size_t fromHeld = std::min(static_cast<size_t>(n), held.size());
            held.erase(0, fromHeld);
            // Only bytes of `more` are reported: with a 200-byte head, n = 150 gives 0 and leaves
            // 50 bytes held, while n = 260 gives 60 and leaves none.
            return n - static_cast<ssize_t>(fromHeld);
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        pollfd fd{m_sock, POLLOUT, 0};
        if (::poll(&fd, 1, MillisecondsUntil(deadline)) <= 0)
            return -1;
    }
}

// Both ends stay what they are for the life of the connection, and the
// library asks for them on every request: one system call each, once.
void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    if (!m_remote.known) {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        if (::getpeername(m_sock, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            Address(addr, m_remote.ip, m_remote.port);
        // Set even when the call failed, so an empty address and port 0 are then kept for the
        // connection's life.
        m_remote.known = true;
    }
    ip = m_remote.ip;
    port = m_remote.port;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    if (!m_local.known) {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            Address(addr, m_local.ip, m_local.port);
        m_local.known = true;
    }
    ip = m_local.ip;
    port = m_local.port;
}

}  // namespace devserver::http
