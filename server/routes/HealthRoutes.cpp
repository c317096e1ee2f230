// Health check for scripts and load balancers: 200 while the database
// answers, 503 while it does not, so that a balancer sends requests only
// where they can succeed; "degraded" with the database "full" while it
// answers but has no room to write.
#include "server/http/Http.h"
#include "server/routes/RouteGroups.h"

namespace devserver {

void RegisterHealthRoutes(http::Router& server, ServiceContext& ctx) {
    server.Get("/healthz", http::Guard([&ctx](const httplib::Request&, httplib::Response& res) {
                   const bool up = ctx.db.Answers();
                   if (!up) {
                       res.status = 503;
                       res.set_content(R"({"status":"unavailable","database":"down"})", "application/json");
                   } else if (!ctx.db.Writable()) {
                       // Reads are still served, so the service stays in use;
                       // writes answer 507 until there is room again.
                       res.status = 200;
                       res.set_content(R"({"status":"degraded","database":"full"})", "application/json");
                   } else {
                       res.status = 200;
                       res.set_content(R"({"status":"ok","database":"up"})", "application/json");
                   }
               }));
}

}  // namespace devserver
