// Blocking socket I/O with deadlines for the raw HTTP tests.
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

namespace testsupport {

// Opens a TCP connection to a loopback port, sends bytes exactly as given and cuts whole answers
// out of what comes back. Received bytes gather in m_pending, which ReadAnswer and ClosedWithin
// both fill and only ReadAnswer consumes, so pipelined answers come out one per call. A failed
// connect leaves m_fd at -1, which Connected reports, so check that before sending.
RawConnection::RawConnection(int port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawConnection::~RawConnection() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void RawConnection::Reset() {
    if (m_fd < 0)
        return;
    // Lingering for zero seconds makes close drop unsent data and send a reset.
    const linger abort{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(m_fd);
    // Keeps the destructor from closing the same descriptor number twice.
    m_fd = -1;
}

bool RawConnection::Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // The kernel may take only part of the bytes, so the loop goes on from `sent`.
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test program.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

namespace {

// Bytes of a whole answer at the start of `text`, or 0 while incomplete.
size_t AnswerLength(const std::string& text) {
    const size_t blank = text.find("\r\n\r\n");
    if (blank == std::string::npos)
        return 0;
    size_t length = 0;
    std::string head = text.substr(0, blank);
    for (char& c : head)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = head.find("\r\ncontent-length:");
    if (at != std::string::npos)
        length = std::stoul(head.substr(at + 17));
    // An interim answer (100 Continue) counts as an answer of its own.
    return text.size() >= blank + 4 + length ? blank + 4 + length : 0;
}

}  // namespace

std::optional<std::string> RawConnection::ReadAnswer(std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // Looks at the buffer before the clock, so an answer already received is returned even
        // with a deadline of zero.
        if (const size_t n = AnswerLength(m_pending)) {
            std::string answer = m_pending.substr(0, n);
            m_pending.erase(0, n);
            return answer;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd fd{m_fd, POLLIN, 0};
        // The count is tested first because a negative timeout would make poll wait forever.
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char chunk[8192];
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return std::nullopt;
        m_pending.append(chunk, static_cast<size_t>(got));
    }
}

bool RawConnection::ClosedWithin(std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd fd{m_fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char chunk[8192];
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        // An error such as a reset counts as closed, as does an orderly end.
        if (got <= 0)
            return true;
        m_pending.append(chunk, static_cast<size_t>(got));
    }
}

int StatusOf(const std::string& answer) {
    // "HTTP/1.1 200" is 12 characters, with the code at 9 to 11.
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12)
        return 0;
    return std::stoi(answer.substr(9, 3));
}

std::string BodyOf(const std::string& answer) {
    const size_t blank = answer.find("\r\n\r\n");
    return blank == std::string::npos ? std::string() : answer.substr(blank + 4);
}

}  // namespace testsupport
