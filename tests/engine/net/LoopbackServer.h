// A real HTTP server on 127.0.0.1 for tests and benchmarks of everything that
// speaks HTTP: it answers through a handler the test sets and records every
// request it saw (method, path with query, headers, body) in arrival order.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct SeenRequest {
    std::string method;
    /// Path and query as sent ("/v1/saves?collection=a&env=0...").
    std::string target;
    std::string path;
    httplib::Headers headers;
    std::string body;

    bool HasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    /// Starts on a free port; answers 200 "{}" until a handler is set.
    /// Without `keepAlive` every connection closes after one answer, so that
    /// no server thread lingers on an idle connection when a test ends.
    explicit LoopbackServer(bool keepAlive = false) {
        m_Server.set_tcp_nodelay(true);
        if (keepAlive) {
            m_Server.set_keep_alive_max_count(1000000);
            m_Server.set_keep_alive_timeout(1);
        } else {
            m_Server.set_keep_alive_max_count(1);
        }
        auto route = [this](const httplib::Request& req, httplib::Response& res) {
            Serve(req, res);
        };
        m_Server.Get(".*", route);
        m_Server.Post(".*", route);
        m_Server.Put(".*", route);
        m_Server.Delete(".*", route);
        m_Port = m_Server.bind_to_any_port("127.0.0.1");
        m_Thread = std::thread([this] { m_Server.listen_after_bind(); });
        // stop() is a no-op until the accept loop runs, so a server stopped
        // earlier would block its thread for good.
        while (!m_Server.is_running())
            std::this_thread::yield();
    }

    ~LoopbackServer() { Stop(); }

    /// Stops serving and waits for the server thread. A fixture calls it in
    /// its TearDown, so no request in flight reaches a handler of a test
    /// object that is being destroyed.
    void Stop() {
        m_Server.stop();
        if (m_Thread.joinable())
            m_Thread.join();
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_Port; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_Port); }

    void SetHandler(Handler h) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Handler = std::move(h);
    }

    /// Copies of the requests seen so far.
    std::vector<SeenRequest> Seen() const {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Seen;
    }
    size_t Count() const {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Seen.size();
    }
    /// Forgets the requests seen so far.
    void ClearSeen() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Seen.clear();
    }

    /// A port on 127.0.0.1 with nobody listening (bound, then released).
    static int ClosedPort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        int port = ntohs(addr.sin_port);
        ::close(fd);
        return port;
    }

private:
    void Serve(const httplib::Request& req, httplib::Response& res) {
        Handler h;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            SeenRequest seen{req.method, req.target, req.path, req.headers, req.body};
            m_Seen.push_back(std::move(seen));
            h = m_Handler;
        }
        if (h) {
            h(req, res);
        } else {
            res.set_content("{}", "application/json");
        }
    }

    httplib::Server m_Server;
    int m_Port = 0;
    std::thread m_Thread;
    mutable std::mutex m_Mutex;
    Handler m_Handler;
    std::vector<SeenRequest> m_Seen;
};

}  // namespace testsupport
