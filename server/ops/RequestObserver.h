// Watches every request the HTTP server answers, matched by a route or not:
// times it from routing to the written answer, counts it in the metrics and
// writes its access-log line (health checks are counted, not logged).
#pragma once

#include <httplib.h>

#include "server/http/Router.h"

#include <string>

#include "server/ops/AccessLog.h"
#include "server/ops/Metrics.h"
#include "server/ops/RouteLabel.h"

namespace devserver::ops {

class RequestObserver {
public:
    // The health check's route: in the metrics, never in the access log.
    static constexpr const char* HEALTH_ROUTE = "/healthz";

    RequestObserver(Metrics& metrics, const std::string& accessLog, std::string instance)
        : m_metrics(metrics), m_log(accessLog, std::move(instance)) {}

    // Installs the hooks on `server`: its logger, and its pre-routing
    // handler, which then runs `preRouting` (the one it replaces).
    void Attach(http::Router& server, httplib::Server::HandlerWithResponse preRouting);
    // Counts and logs a request the server refused before routing (a head
    // too large or too slow, a malformed request line).
    void Refused(int status);
    // The instance name written in the log, once the port is known.
    void SetInstance(std::string instance) { m_log.SetInstance(std::move(instance)); }

private:
    Metrics& m_metrics;
    AccessLog m_log;
    RouteLabels m_routes;
};

}  // namespace devserver::ops
