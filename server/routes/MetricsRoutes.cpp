// GET /metrics: the service's figures for a Prometheus scraper.
#include "server/http/Http.h"
#include "server/routes/RouteGroups.h"

namespace devserver {

void RegisterMetricsRoutes(http::Router& server, ServiceContext& ctx) {
    server.Get("/metrics", http::Guard([&ctx](const httplib::Request&, httplib::Response& res) {
                   res.set_content(ctx.metrics.Text(), "text/plain; version=0.0.4; charset=utf-8");
               }));
}

}  // namespace devserver
