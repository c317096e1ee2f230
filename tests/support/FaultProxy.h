// A TCP proxy on 127.0.0.1 that stands between our programs and the service
// and injects faults on request: delay, an HTTP 500 of its own, responses
// cut off mid-body, connection resets and a dead service (nothing listens),
// then recovery. Each connection takes the fault of the moment it opened;
// switching to a fault that breaks connections also breaks the open ones,
// since clients keep connections alive across requests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Relays bytes between clients and the upstream port with one worker thread per accepted
// connection. AcceptLoop records the client in m_Open and starts Serve with the current fault;
// Serve answers or hangs up by itself, or connects upstream and lets Pump relay until a side
// closes. SetFault reaches running workers by shutting down the sockets in m_Open. A worker
// removes and closes its sockets under m_Mutex, so that shutdown cannot hit a descriptor number
// already reused.
class FaultProxy {
public:
    enum class Fault { None, Delay, Error500, Truncate, Reset, Dead };

    /// Listens on a free port and forwards to 127.0.0.1:`upstream`; port() is 0 on failure.
    explicit FaultProxy(int upstream) : m_Upstream(upstream) {
        // Port 0 lets the system choose. On failure no acceptor thread starts, which is why the
        // destructor tests joinable().
        if (!Listen(0))
            return;
        m_Acceptor = std::thread([this] { AcceptLoop(); });
    }
    ~FaultProxy() {
        // Set first, so that the loops end and the listener is not opened again. The acceptor is
        // joined before the workers are collected, since until then it may still add one.
        m_Stopping = true;
        SetFault(Fault::Dead);
        if (m_Acceptor.joinable())
            m_Acceptor.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Joined outside the lock, because Serve needs m_Mutex to finish and would deadlock
            // against a join that holds it.
            workers.swap(m_Workers);
        }
        for (auto& w : workers)
            w.join();
    }
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int port() const { return m_Port; }

    /// The fault from now on. Dead closes the listening socket (connections are
    /// refused); leaving Dead listens again on the same port.
    void SetFault(Fault fault, int delayMs = 1500) {
        m_DelayMs = delayMs;
        Fault old = m_Fault.exchange(fault);
        // None and Delay leave open connections running with the fault they started with. The
        // delay length is shared, though, so a new delayMs also reaches workers already delaying.
        if (fault != Fault::None && fault != Fault::Delay)
            BreakOpenConnections();
        if (fault == Fault::Dead && old != Fault::Dead) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Listen >= 0) {
                ::shutdown(m_Listen, SHUT_RDWR);
                ::close(m_Listen);
                m_Listen = -1;
            }
        } else if (fault != Fault::Dead && old == Fault::Dead && !m_Stopping) {
            // The port of the first Listen is reused, so clients find the proxy again at the same
            // address.
            Listen(m_Port);
        }
    }

    /// Connections accepted so far (for checking that a client did come).
    int connections() const { return m_Accepted; }

private:
    bool Listen(int port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Address reuse lets the same port be bound again while connections from before the Dead
        // phase are still in TIME_WAIT.
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
            ::close(fd);
            return false;
        }
        // Reads back the real port, which is unknown until now when 0 was asked for.
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Port = ntohs(a.sin_port);
        m_Listen = fd;
        return true;
    }

    void AcceptLoop() {
        while (!m_Stopping) {
            int listen;
            {
                // Copied under the lock on each round, as SetFault may close or replace the
                // listener meanwhile.
                std::lock_guard<std::mutex> lock(m_Mutex);
                listen = m_Listen;
            }
            if (listen < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            pollfd p{listen, POLLIN, 0};
            // The 50 ms limit bounds how long a stop or a changed listener goes unnoticed.
            if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN))
                continue;
            int client = ::accept4(listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++m_Accepted;
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Open.insert(client);
            m_Workers.emplace_back(
                [this, client, fault = m_Fault.load()] { Serve(client, fault); });
        }
    }

    void BreakOpenConnections() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (int fd : m_Open)
            ::shutdown(fd, SHUT_RDWR);
    }

    int ConnectUpstream() {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(m_Upstream));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into a
    // false result instead of a SIGPIPE that would end the process.
    static bool SendAll(int fd, const char* data, size_t n) {
        while (n > 0) {
            ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            data += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }

    // Reads until the request's headers have arrived (or 5 s passed).
    static std::string ReadHead(int fd) {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            pollfd p{fd, POLLIN, 0};
            // The limit applies to each wait for more bytes, not to the whole head.
            if (::poll(&p, 1, 5000) <= 0)
                break;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            head.append(buf, static_cast<size_t>(n));
        }
        return head;
    }

    void Serve(int client, Fault fault) {
        if (fault == Fault::Error500) {
            // The request is read first because closing a socket with unread input can send a
            // reset, and the client could then lose the answer.
            ReadHead(client);
            static const char answer[] =
                "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\nContent-Length: "
                "5\r\n"
                "Connection: close\r\nAccess-Control-Allow-Origin: *\r\n\r\nfault";
            // The -1 leaves out the terminating zero, so the body is the five bytes that
            // Content-Length announces.
            SendAll(client, answer, sizeof answer - 1);
        } else if (fault == Fault::Reset) {
            ReadHead(client);
            linger hard{1, 0};  // close with RST, not FIN
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        } else if (fault == Fault::None || fault == Fault::Delay || fault == Fault::Truncate) {
            int upstream = ConnectUpstream();
            // With no service upstream the client is simply closed without an answer.
            if (upstream >= 0) {
                {
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    m_Open.insert(upstream);
                }
                Pump(client, upstream, fault);
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Open.erase(upstream);
                ::close(upstream);
            }
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open.erase(client);
        ::close(client);
    }

    // Bytes both ways. Delay holds each chunk from the client back; Truncate
    // passes the first response's head and half its body, then hangs up.
    void Pump(int client, int upstream, Fault fault) {
        char buf[16384];
        std::string response;
        // 0 means that the cut has not been worked out yet.
        size_t cut = 0;
        while (!m_Stopping) {
            pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
            if (::poll(p, 2, 200) < 0)
                return;
            // Hang-ups and errors go to recv as well, whose result of 0 or less then ends the
            // relay.
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0)
                    return;
                // The wait is per chunk: a request that arrives in two reads is held twice, 3 s in
                // all at 1500 ms.
                if (fault == Fault::Delay)
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_DelayMs.load()));
                if (!SendAll(upstream, buf, static_cast<size_t>(n)))
                    return;
            }
            if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = ::recv(upstream, buf, sizeof buf, 0);
                if (n <= 0)
                    return;
                if (fault != Fault::Truncate) {
                    if (!SendAll(client, buf, static_cast<size_t>(n)))
                        return;
                    continue;
                }
                // Collected across reads, since the head may arrive in pieces; nothing is passed
                // on until the cut is reached.
                response.append(buf, static_cast<size_t>(n));
                size_t headEnd = response.find("\r\n\r\n");
                if (headEnd == std::string::npos)
                    continue;
                if (cut == 0) {
                    // With a head of 100 bytes, blank line included, and Content-Length 40, the
                    // cut is 100 + 20 = 120, so the client gets half of what it was promised.
                    // Without a Content-Length it is 50.
                    size_t length = 0;
                    std::string lower = response.substr(0, headEnd);
                    for (auto& c : lower)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    if (auto at = lower.find("content-length:"); at != std::string::npos)
                        length = std::strtoul(lower.c_str() + at + 15, nullptr, 10);
                    // Half the body; a response without a body loses half its head.
                    cut = length > 1 ? headEnd + 4 + length / 2 : (headEnd + 4) / 2;
                }
                if (response.size() >= cut) {
                    SendAll(client, response.data(), cut);
                    return;
                }
            }
        }
    }

    const int m_Upstream;
    int m_Port = 0;
    int m_Listen = -1;
    std::atomic<Fault> m_Fault{Fault::None};
    std::atomic<int> m_DelayMs{1500};
    std::atomic<bool> m_Stopping{false};
    std::atomic<int> m_Accepted{0};
    // Guards m_Listen, m_Open and m_Workers, which are used from several threads.
    std::mutex m_Mutex;
    std::set<int> m_Open;
    // Finished threads stay here until the destructor joins them.
    std::vector<std::thread> m_Workers;
    std::thread m_Acceptor;
};

}  // namespace testsupport
