// The "page" route group: one set of social stores shared by every area.
#include "server/social/PageRoutes.h"

namespace devserver {

void RegisterPageRoutes(httplib::Server& server, ServiceContext& ctx) {
    auto stores = std::make_shared<social::SocialStores>(ctx.db);
    ctx.metrics.Add("quorvel_page_waiting_polls", "Page polls held open waiting for news.", "gauge",
                    "", [stores] { return static_cast<double>(stores->hub.Waiters()); });
    ctx.metrics.Add("quorvel_leaderboard_rows_in_memory",
                    "Leaderboard rows this service holds in memory (all boards).", "gauge", "",
                    [stores] { return static_cast<double>(stores->boards.Entries()); });
    social::RegisterPageStaticRoutes(server);
    social::RegisterPageAuthRoutes(server, ctx, stores);
    social::RegisterPageScoreRoutes(server, ctx, stores);
    social::RegisterPageGuildRoutes(server, ctx, stores);
    social::RegisterPageFriendRoutes(server, ctx, stores);
    social::RegisterPageChatRoutes(server, ctx, stores);
}

}  // namespace devserver
