// Health check for scripts and load balancers: 200 while the database
// answers, 503 while it does not, so that a balancer sends requests only
// where they can succeed.
#include "server/http/Http.h"
#include "server/routes/RouteGroups.h"

namespace devserver {

void RegisterHealthRoutes(http::Router& server, ServiceContext& ctx) {
    server.Get("/healthz", http::Guard([&ctx](const httplib::Request&, httplib::Response& res) {
                   const bool up = ctx.db.Answers();
                   res.status = up ? 200 : 503;
                   res.set_content(up ? R"({"status":"ok","database":"up"})"
                                      : R"({"status":"unavailable","database":"down"})",
                                   "application/json");
               }));
}

}  // namespace devserver
