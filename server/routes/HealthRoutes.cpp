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
                   // Reads are still served while there is no room to write, so
                   // the service stays in use; writes answer 507 until room comes back.
                   const bool writable = up && ctx.db.Writable();
                   res.status = up ? 200 : 503;
                   std::string body = !up        ? R"({"status":"unavailable","database":"down")"
                                      : !writable ? R"({"status":"degraded","database":"full")"
                                                  : R"({"status":"ok","database":"up")";
                   // Still answering, from ranks that are not exact until the
                   // rebuild ends.
                   const size_t behind = ctx.boardsBehind ? ctx.boardsBehind() : 0;
                   body += behind ? R"(,"leaderboards":"catching_up","boards_behind":)" + std::to_string(behind)
                                  : std::string(R"(,"leaderboards":"caught_up")");
                   res.set_content(body + "}", "application/json");
               }));
}

}  // namespace devserver
