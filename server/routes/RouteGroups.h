// The route groups of the service. Each group is one function that adds its
// routes to the server; AllRouteGroups lists them in registration order.
#pragma once

#include <httplib.h>

#include "server/http/Router.h"

#include <vector>

#include "server/http/ServiceContext.h"

namespace devserver {

using RegisterRoutes = void (*)(http::Router& server, ServiceContext& ctx);

struct RouteGroup {
    const char* name;
    RegisterRoutes registerRoutes;
};

// GET /healthz
void RegisterHealthRoutes(http::Router& server, ServiceContext& ctx);
// GET /metrics
void RegisterMetricsRoutes(http::Router& server, ServiceContext& ctx);
// POST /v1/auth/name, /v1/auth/device, /v1/auth/zentrova
void RegisterAuthRoutes(http::Router& server, ServiceContext& ctx);
// POST and GET /v1/saves
void RegisterSaveRoutes(http::Router& server, ServiceContext& ctx);
// /v1.1/payments/products, /v1/payments/purchases, complete and claim
void RegisterPaymentRoutes(http::Router& server, ServiceContext& ctx);
// POST /dev/purchases: the store's notification, loopback only
void RegisterDevRoutes(http::Router& server, ServiceContext& ctx);
// /entities/<game>/... and /dictionaries/<game>/...
void RegisterContentRoutes(http::Router& server, ServiceContext& ctx);
// GET /v1/adminka/generate
void RegisterGeneratorRoutes(http::Router& server, ServiceContext& ctx);

// Every group, in the order the service registers them.
const std::vector<RouteGroup>& AllRouteGroups();

}  // namespace devserver
