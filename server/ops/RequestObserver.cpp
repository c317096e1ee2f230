// The server runs routing, the handler and the logger of one request on
// the same worker thread, so the start time can wait in a thread-local.
#include "server/ops/RequestObserver.h"

#include <chrono>

namespace devserver::ops {
namespace {

thread_local std::chrono::steady_clock::time_point t_started{};

}  // namespace

void RequestObserver::Attach(http::Router& server,
                             httplib::Server::HandlerWithResponse preRouting) {
    server.set_pre_routing_handler(
        [preRouting = std::move(preRouting)](const httplib::Request& req, httplib::Response& res) {
            t_started = std::chrono::steady_clock::now();
            return preRouting ? preRouting(req, res) : httplib::Server::HandlerResponse::Unhandled;
        });
    server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        const auto now = std::chrono::steady_clock::now();
        // Requests refused before routing (a bad request line, a body too
        // large) never started the clock.
        const double seconds = t_started == std::chrono::steady_clock::time_point{}
                                   ? 0.0
                                   : std::chrono::duration<double>(now - t_started).count();
        t_started = {};
        const std::string route = m_routes.Of(req.path, res.status);
        m_metrics.Record(req.method, route, res.status, seconds);
        // The balancer's checks come every half second from each balancer;
        // they are counted in the metrics but would drown the log.
        if (route != HEALTH_ROUTE)
            m_log.Write(req.method, route, res.status, seconds * 1000, req.path);
    });
}

void RequestObserver::Refused(int status) {
    m_metrics.Record("-", "refused", status, 0.0);
    m_log.Write("-", "refused", status, 0.0);
}

}  // namespace devserver::ops
