// The list of route groups; a new group adds one line here.
#include "server/routes/RouteGroups.h"

#include "server/social/PageRoutes.h"

namespace devserver {

const std::vector<RouteGroup>& AllRouteGroups() {
    static const std::vector<RouteGroup> groups = {
        {"health", RegisterHealthRoutes},
        {"metrics", RegisterMetricsRoutes},
        {"auth", RegisterAuthRoutes},
        {"saves", RegisterSaveRoutes},
        {"payments", RegisterPaymentRoutes},
        {"dev", RegisterDevRoutes},
        {"content", RegisterContentRoutes},
        {"generator", RegisterGeneratorRoutes},
        {"page", RegisterPageRoutes},
        {"play", RegisterPlayRoutes},
    };
    return groups;
}

}  // namespace devserver
