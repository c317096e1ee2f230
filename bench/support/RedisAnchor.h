// Debian's redis-server as an anchor for the leaderboard figures: started
// by the benchmark with no persistence on a free loopback port, given a
// sorted set of the same size as the board, driven at the same concurrency
// with plain blocking requests (one command, one answer, like the HTTP
// clients), and stopped again by its pid. It commits nothing to disk, so it
// bounds what an in-memory index can do, not what a durable report costs.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/LoopbackSocket.h"
#include "tests/support/FreePort.h"

namespace benchsupport {

// One connection speaking the protocol's request form; answers are read
// whole and only checked for an error reply.
class RedisConnection {
public:
    explicit RedisConnection(int port) {
        m_fd = ConnectLoopback(port);
    }
    ~RedisConnection() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    bool Ok() const { return m_fd >= 0; }

    static std::string Command(const std::vector<std::string>& args) {
        std::string out = "*" + std::to_string(args.size()) + "\r\n";
        for (const std::string& a : args)
            out += "$" + std::to_string(a.size()) + "\r\n" + a + "\r\n";
        return out;
    }

    // Sends `commands` (already in request form, `count` of them) and reads
    // as many answers; false on a broken connection or an error reply.
    bool Send(const std::string& commands, size_t count = 1) {
        for (size_t sent = 0; sent < commands.size();) {
            const ssize_t n = ::send(m_fd, commands.data() + sent, commands.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        for (size_t i = 0; i < count; ++i)
            if (!ReadReply())
                return false;
        return true;
    }

private:
    bool Fill() {
        if (m_at < m_buffer.size())
            return true;
        m_buffer.resize(64 * 1024);
        const ssize_t n = ::recv(m_fd, m_buffer.data(), m_buffer.size(), 0);
        if (n <= 0)
            return false;
        m_buffer.resize(static_cast<size_t>(n));
        m_at = 0;
        return true;
    }
    std::optional<std::string> Line() {
        std::string line;
        for (;;) {
            if (!Fill())
                return std::nullopt;
            const char c = m_buffer[m_at++];
            if (c == '\n' && !line.empty() && line.back() == '\r') {
                line.pop_back();
                return line;
            }
            line += c;
        }
    }
    bool Skip(size_t bytes) {
        while (bytes > 0) {
            if (!Fill())
                return false;
            const size_t take = std::min(bytes, m_buffer.size() - m_at);
            m_at += take;
            bytes -= take;
        }
        return true;
    }
    bool ReadReply() {
        const std::optional<std::string> line = Line();
        if (!line || line->empty() || (*line)[0] == '-')
            return false;
        const long n = std::atol(line->c_str() + 1);
        switch ((*line)[0]) {
            case '$':
                return n < 0 || Skip(static_cast<size_t>(n) + 2);
            case '*':
                for (long i = 0; i < n; ++i)
                    if (!ReadReply())
                        return false;
                return true;
            default:
                return true;
        }
    }

    int m_fd = -1;
    std::string m_buffer;
    size_t m_at = 0;
};

class RedisAnchor {
public:
    // Null, with a line on stderr, when redis-server does not start.
    static std::unique_ptr<RedisAnchor> Start(const std::filesystem::path& dir) {
        std::unique_ptr<RedisAnchor> r(new RedisAnchor);
        r->m_port = testsupport::FreeLoopbackPort();
        const std::string port = std::to_string(r->m_port);
        const std::string log = (dir / "redis.log").string();
        const std::string folder = dir.string();
        r->m_pid = ::fork();
        if (r->m_pid == 0) {
            ::execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1",
                     "--save", "", "--appendonly", "no", "--dir", folder.c_str(), "--logfile",
                     log.c_str(), "--daemonize", "no", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (r->m_pid < 0) {
            std::fprintf(stderr, "redis-server: fork failed\n");
            return nullptr;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(r->m_pid, &status, WNOHANG) == r->m_pid) {
                r->m_pid = -1;
                std::fprintf(stderr, "redis-server ended at start (is it installed?), see %s\n",
                             log.c_str());
                return nullptr;
            }
            RedisConnection probe(r->m_port);
            if (probe.Ok() && probe.Send(RedisConnection::Command({"PING"})))
                return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::fprintf(stderr, "redis-server did not answer within 10 s\n");
        return nullptr;
    }

    ~RedisAnchor() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    RedisAnchor(const RedisAnchor&) = delete;
    RedisAnchor& operator=(const RedisAnchor&) = delete;

    int Port() const { return m_port; }

    // Fills the sorted set `key` with `count` members, `score(i)` each, in
    // pipelined batches; false when any command failed.
    bool Load(const std::string& key, int64_t count, const std::function<int64_t(int64_t)>& score) {
        RedisConnection c(m_port);
        if (!c.Ok())
            return false;
        constexpr int64_t BATCH = 1000;
        for (int64_t from = 1; from <= count; from += BATCH) {
            std::vector<std::string> args{"ZADD", key};
            for (int64_t id = from; id < from + BATCH && id <= count; ++id) {
                args.push_back(std::to_string(score(id)));
                args.push_back("player-" + std::to_string(id));
            }
            if (!c.Send(RedisConnection::Command(args)))
                return false;
        }
        return true;
    }

    // Operations per second of `threads` connections, each running `op`
    // (which gets its connection, thread and count so far) for `seconds`;
    // 0 when any operation failed.
    double Rate(int threads, double seconds,
                const std::function<bool(RedisConnection&, int thread, int64_t i)>& op) const {
        std::atomic<int64_t> done{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> workers;
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + std::chrono::duration<double>(seconds);
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                RedisConnection c(m_port);
                if (!c.Ok()) {
                    failed = true;
                    return;
                }
                int64_t i = 0;
                while (!failed && std::chrono::steady_clock::now() < until) {
                    if (!op(c, t, i++)) {
                        failed = true;
                        return;
                    }
                }
                done += i;
            });
        for (std::thread& w : workers)
            w.join();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return failed ? 0 : static_cast<double>(done.load()) / took;
    }

private:
    RedisAnchor() = default;
    int m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace benchsupport
