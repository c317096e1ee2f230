// The "page" route group: one set of social stores shared by every area.
#include "server/social/PageRoutes.h"

namespace devserver {

void RegisterPageRoutes(http::Router& server, ServiceContext& ctx) {
    // Each callback and route below holds its own copy of this pointer, so the stores live as long
    // as the last of them.
    auto stores = std::make_shared<social::SocialStores>(ctx.db, ctx.limits);
    // Every board's ranks are in memory before the first request.
    stores->leaderboards.LoadAll(ctx.games);
    ctx.boardsBehind = [stores] { return stores->leaderboards.BoardsBehind(); };
    // The gauges are callbacks and not numbers, so each reading asks the stores for their current
    // state.
    ctx.metrics.Add("quorvel_page_waiting_polls", "Page polls held open waiting for news.", "gauge",
                    "", [stores] { return static_cast<double>(stores->hub.Waiters()); });
    ctx.metrics.Add("quorvel_leaderboard_index_rows",
                    "Rows in this service's leaderboard rank indexes (all boards).", "gauge", "",
                    [stores] { return static_cast<double>(stores->boards.IndexedRows()); });
    ctx.metrics.Add("quorvel_leaderboard_index_bytes",
                    "Memory of this service's leaderboard rank indexes.", "gauge", "",
                    [stores] { return static_cast<double>(stores->boards.IndexBytes()); });
    // The static files need neither a session nor the stores.
    social::RegisterPageStaticRoutes(server);
    // All areas must get the same stores: a second set would have its own hub and boards, which
    // the gauges and boardsBehind above would not see.
    social::RegisterPageAuthRoutes(server, ctx, stores);
    social::RegisterPageScoreRoutes(server, ctx, stores);
    social::RegisterPageGuildRoutes(server, ctx, stores);
    social::RegisterPageFriendRoutes(server, ctx, stores);
    social::RegisterPageChatRoutes(server, ctx, stores);
}

}  // namespace devserver
