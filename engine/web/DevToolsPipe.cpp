// NUL-framed DevTools messages over the browser's socket.
#include "quorvel/engine/web/DevToolsPipe.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel::engine {

// Keeps outgoing bytes in m_Out and incoming bytes in m_In, so a partial write or a message split
// across reads carries over to a later call. Attach must supply a socket first. Send appends a
// message and flushes; Receive drains the socket, cuts the bytes at each NUL and then flushes what
// is still queued. End of stream or a hard socket error sets m_Closed, which stops further writes
// until the next Attach.
void DevToolsPipe::Attach(int fd) {
    m_Fd = fd;
    m_Closed = fd < 0;
    m_Out.clear();
    m_OutSent = 0;
    m_In.clear();
}

void DevToolsPipe::Detach() {
    Attach(-1);
}

void DevToolsPipe::Send(const std::string& text) {
    if (m_Closed)
        return;
    m_Out += text;
    m_Out.push_back('\0');
    Flush();
}

bool DevToolsPipe::Flush() {
    while (!m_Closed && m_OutSent < m_Out.size()) {
        // MSG_NOSIGNAL: a browser that died must not take the game with it.
        ssize_t n = ::send(m_Fd, m_Out.data() + m_OutSent, m_Out.size() - m_OutSent, MSG_NOSIGNAL);
        if (n > 0) {
            m_OutSent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            m_Closed = true;
        }
    }
    if (m_OutSent == m_Out.size()) {
        m_Out.clear();
        m_OutSent = 0;
    } else if (m_OutSent > (1u << 20)) {
        // Erasing moves the unsent tail to the front, so it waits until more than 1 MiB has gone
        // out instead of running after each partial write.
        m_Out.erase(0, m_OutSent);
        m_OutSent = 0;
    }
    return !m_Closed;
}

bool DevToolsPipe::Receive(std::vector<std::string>& out) {
    if (m_Fd < 0)
        return false;
    char buf[65536];
    while (true) {
        ssize_t n = ::recv(m_Fd, buf, sizeof buf, 0);
        if (n > 0) {
            m_In.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        m_Closed = true;  // end of stream or a hard error
        break;
    }
    // With "ab\0c" buffered, nul is 2, "ab" is delivered, start becomes 3 and "c" stays in m_In
    // until its NUL arrives.
    size_t start = 0;
    for (size_t nul = m_In.find('\0'); nul != std::string::npos; nul = m_In.find('\0', start)) {
        out.emplace_back(m_In, start, nul - start);
        start = nul + 1;
    }
    m_In.erase(0, start);
    if (!m_Closed)
        Flush();
    return !m_Closed;
}

void DevToolsPipe::WaitReadable(int timeoutMs) const {
    if (m_Fd < 0 || m_Closed)
        return;
    pollfd p{m_Fd, POLLIN, 0};
    ::poll(&p, 1, timeoutMs);
}

}  // namespace quorvel::engine
