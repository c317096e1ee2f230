// A plain TCP connection to the service on 127.0.0.1 for tests that must send
// what no HTTP client would: half a request, garbage, pipelined requests.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace testsupport {

class RawConnection {
public:
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return m_fd >= 0; }
    bool Send(const std::string& bytes);
    // The next whole answer (head and Content-Length body), or nothing when
    // the connection closed or `deadline` passed first.
    std::optional<std::string> ReadAnswer(std::chrono::milliseconds deadline);
    // True when the service closed the connection within `deadline`.
    bool ClosedWithin(std::chrono::milliseconds deadline);
    // Closes with a reset instead of a goodbye, as a peer that crashed.
    void Reset();

private:
    int m_fd = -1;
    std::string m_pending;
};

// The status code of an answer's first line (0 when there is none).
int StatusOf(const std::string& answer);
// The body of an answer.
std::string BodyOf(const std::string& answer);

}  // namespace testsupport
