// A keep-alive HTTP/1.1 client with as little work per request as the raw
// socket that drives redis-server: the request is sent in one call with
// the same bytes the benchmarks' httplib client sends (its header names,
// order and values), and the answer is read up to its Content-Length, its
// status line the only part looked at. So a rate against the redis anchor
// compares the services, not two clients of unlike weight.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/support/LoopbackSocket.h"

namespace benchsupport {

class LeanHttpClient {
public:
    explicit LeanHttpClient(int port) : m_host("127.0.0.1:" + std::to_string(port)) {
        m_fd = ConnectLoopback(port);
        m_buffer.resize(64 * 1024);
    }
    ~LeanHttpClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LeanHttpClient(const LeanHttpClient&) = delete;
    LeanHttpClient& operator=(const LeanHttpClient&) = delete;

    // The status of the answer; -1 when the connection broke or the answer
    // was not one this client reads (no Content-Length).
    int Get(std::string_view path, std::string_view authorization) {
        m_request.clear();
        Start("GET", path, authorization);
        m_request += "Host: " + m_host + "\r\nUser-Agent: " + AGENT + "\r\n\r\n";
        return Exchange();
    }
    int Post(std::string_view path, std::string_view authorization, std::string_view json) {
        m_request.clear();
        Start("POST", path, authorization);
        m_request += "Content-Length: " + std::to_string(json.size()) +
                     "\r\nContent-Type: application/json\r\nHost: " + m_host +
                     "\r\nUser-Agent: " + AGENT + "\r\n\r\n";
        m_request += json;
        return Exchange();
    }

    // The last answer's body.
    std::string_view Body() const { return m_body; }

private:
    static constexpr const char* AGENT = "cpp-httplib/0.11.4";

    void Start(std::string_view method, std::string_view path, std::string_view authorization) {
        m_request += method;
        m_request += ' ';
        m_request += path;
        m_request += " HTTP/1.1\r\nAccept: */*\r\n";
        if (!authorization.empty()) {
            m_request += "Authorization: ";
            m_request += authorization;
            m_request += "\r\n";
        }
    }

    int Exchange() {
        if (m_fd < 0)
            return -1;
        for (size_t sent = 0; sent < m_request.size();) {
            const ssize_t n = ::send(m_fd, m_request.data() + sent, m_request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return Broken();
            sent += static_cast<size_t>(n);
        }
        // The head, then the body up to its length; nothing is pipelined, so
        // what arrives belongs to this answer.
        size_t have = 0;
        size_t headEnd = std::string::npos;
        while (headEnd == std::string::npos) {
            if (have == m_buffer.size())
                return Broken();
            const ssize_t n = ::recv(m_fd, m_buffer.data() + have, m_buffer.size() - have, 0);
            if (n <= 0)
                return Broken();
            have += static_cast<size_t>(n);
            headEnd = std::string_view(m_buffer.data(), have).find("\r\n\r\n");
        }
        const std::string_view head(m_buffer.data(), headEnd);
        if (head.size() < 12 || head.substr(0, 9) != "HTTP/1.1 ")
            return Broken();
        const int status = std::atoi(head.data() + 9);
        const size_t length = ContentLength(head);
        if (length == std::string::npos)
            return Broken();
        const size_t total = headEnd + 4 + length;
        if (total > m_buffer.size())
            m_buffer.resize(total);
        while (have < total) {
            const ssize_t n = ::recv(m_fd, m_buffer.data() + have, total - have, 0);
            if (n <= 0)
                return Broken();
            have += static_cast<size_t>(n);
        }
        if (have != total)
            return Broken();
        m_body = std::string_view(m_buffer.data() + headEnd + 4, length);
        return status;
    }

    // The Content-Length header's value, npos when there is none.
    static size_t ContentLength(std::string_view head) {
        constexpr std::string_view NAME = "content-length:";
        for (size_t at = head.find("\r\n"); at != std::string_view::npos; at = head.find("\r\n", at + 2)) {
            const std::string_view line = head.substr(at + 2, NAME.size());
            if (line.size() == NAME.size() && ::strncasecmp(line.data(), NAME.data(), NAME.size()) == 0)
                return std::strtoul(head.data() + at + 2 + NAME.size(), nullptr, 10);
        }
        return std::string::npos;
    }

    int Broken() {
        ::close(m_fd);
        m_fd = -1;
        return -1;
    }

    std::string m_host;
    int m_fd = -1;
    std::string m_request;
    std::string m_buffer;
    std::string_view m_body;
};

}  // namespace benchsupport
