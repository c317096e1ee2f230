// A closed-loop HTTP load generator for side-by-side figures: `connections`
// keep-alive connections spread over a few epoll threads, each sending one
// GET, reading its whole answer (Content-Length framed) and sending the next,
// for a fixed time. The same generator drives the service and the anchor
// (nginx), so that only the server differs.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace benchsupport {

struct LoadResult {
    double perSecond = 0;
    double p99Ms = 0;
    // Connections refused or reset, answers that were not 200, answers
    // that never came before the end.
    long errors = 0;
    long requests = 0;
};

// A blocking connect to 127.0.0.1:`port`, then non-blocking; -1 on failure.
inline int ConnectLoopback(int port, bool nonBlocking) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (nonBlocking)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Where a whole answer ends in `in`, or 0 while it is incomplete; its status
// in `status`.
inline size_t AnswerEnd(const std::string& in, int& status) {
    const size_t head = in.find("\r\n\r\n");
    if (head == std::string::npos)
        return 0;
    status = in.size() > 12 ? std::atoi(in.c_str() + 9) : 0;
    size_t length = 0;
    const size_t at = in.find("Content-Length: ");
    if (at != std::string::npos && at < head)
        length = std::strtoul(in.c_str() + at + 16, nullptr, 10);
    return in.size() >= head + 4 + length ? head + 4 + length : 0;
}

// Runs the load on `port` for `seconds` with `connections` over `threads`.
inline LoadResult RunClosedLoop(int port, const std::string& request, int connections, int threads,
                                double seconds) {
    using Clock = std::chrono::steady_clock;
    struct Conn {
        int fd = -1;
        std::string in;
        Clock::time_point sent;
    };
    std::atomic<long> requests{0}, errors{0};
    std::vector<std::vector<double>> latencies(static_cast<size_t>(threads));
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            const int mine = connections / threads + (t < connections % threads ? 1 : 0);
            const int ep = ::epoll_create1(EPOLL_CLOEXEC);
            std::vector<Conn> conns(static_cast<size_t>(mine));
            auto& lat = latencies[static_cast<size_t>(t)];
            for (int i = 0; i < mine; ++i) {
                Conn& c = conns[static_cast<size_t>(i)];
                c.fd = ConnectLoopback(port, true);
                if (c.fd < 0) {
                    ++errors;
                    continue;
                }
                epoll_event ev{};
                ev.events = EPOLLIN;
                ev.data.u32 = static_cast<uint32_t>(i);
                ::epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
                c.sent = Clock::now();
                if (::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) < 0)
                    ++errors;
            }
            epoll_event events[256];
            char buffer[64 * 1024];
            while (Clock::now() < end) {
                const int n = ::epoll_wait(ep, events, 256, 50);
                for (int k = 0; k < n; ++k) {
                    Conn& c = conns[events[k].data.u32];
                    const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
                    if (got <= 0) {
                        if (got < 0 && errno == EAGAIN)
                            continue;
                        ++errors;
                        ::epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
                        ::close(c.fd);
                        c.fd = -1;
                        continue;
                    }
                    c.in.append(buffer, static_cast<size_t>(got));
                    int status = 0;
                    const size_t whole = AnswerEnd(c.in, status);
                    if (whole == 0)
                        continue;
                    const auto now = Clock::now();
                    lat.push_back(std::chrono::duration<double, std::milli>(now - c.sent).count());
                    ++requests;
                    if (status != 200)
                        ++errors;
                    c.in.erase(0, whole);
                    c.sent = now;
                    if (::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) < 0)
                        ++errors;
                }
            }
            for (Conn& c : conns)
                if (c.fd >= 0)
                    ::close(c.fd);
            ::close(ep);
        });
    }
    for (auto& t : pool)
        t.join();
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    LoadResult r;
    r.requests = requests;
    r.errors = errors;
    r.perSecond = static_cast<double>(requests) / seconds;
    if (!all.empty()) {
        auto nth = all.begin() + static_cast<std::ptrdiff_t>(all.size() * 99 / 100);
        std::nth_element(all.begin(), nth, all.end());
        r.p99Ms = *nth;
    }
    return r;
}

}  // namespace benchsupport
