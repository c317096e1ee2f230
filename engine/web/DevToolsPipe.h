// The byte level of the DevTools pipe: NUL-terminated JSON texts over a
// non-blocking socket, written and read without ever blocking the frame.
#pragma once

#include <string>
#include <vector>

namespace quorvel::engine {

class DevToolsPipe {
public:
    /// Takes the socket (already non-blocking); the owner closes it.
    void Attach(int fd);
    void Detach();
    int fd() const { return m_Fd; }

    /// Queues one message and writes as much as the socket takes now.
    void Send(const std::string& text);
    /// Writes what is still queued; false once the peer is gone.
    bool Flush();
    /// Reads everything available and appends the complete messages to
    /// `out`. False once the peer has closed its end (after the last message).
    bool Receive(std::vector<std::string>& out);
    /// Blocks until the peer has sent something or `timeoutMs` passed (for
    /// headless drivers that have nothing else to do meanwhile).
    void WaitReadable(int timeoutMs) const;
    bool closed() const { return m_Closed; }

private:
    int m_Fd = -1;
    bool m_Closed = false;
    std::string m_Out;
    size_t m_OutSent = 0;
    std::string m_In;
};

}  // namespace quorvel::engine
