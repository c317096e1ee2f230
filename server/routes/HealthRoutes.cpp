// Liveness check for scripts that wait for the service to come up.
#include "server/http/Http.h"
#include "server/routes/RouteGroups.h"

namespace devserver {

void RegisterHealthRoutes(httplib::Server& server, ServiceContext&) {
    server.Get("/healthz", http::Guard([](const httplib::Request&, httplib::Response& res) {
                   res.set_content("ok", "text/plain; charset=utf-8");
               }));
}

}  // namespace devserver
