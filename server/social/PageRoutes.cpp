// The "page" route group: one set of social stores shared by every area.
#include "server/social/PageRoutes.h"

namespace devserver {

void RegisterPageRoutes(httplib::Server& server, ServiceContext& ctx) {
    auto stores = std::make_shared<social::SocialStores>(ctx.db);
    social::RegisterPageStaticRoutes(server);
    social::RegisterPageAuthRoutes(server, ctx, stores);
    social::RegisterPageScoreRoutes(server, ctx, stores);
    social::RegisterPageGuildRoutes(server, ctx, stores);
    social::RegisterPageFriendRoutes(server, ctx, stores);
    social::RegisterPageChatRoutes(server, ctx, stores);
}

}  // namespace devserver
