// The social page and its API: the static page at "/" and the "/page/..."
// routes behind it. RegisterPageRoutes is the route group; the other
// functions add one area each.
#pragma once

#include <httplib.h>

#include <memory>

#include "server/http/ServiceContext.h"
#include "server/social/SocialStores.h"

namespace devserver {

// "/", "/css/...", "/js/...", "/img/..." and every "/page/..." route.
void RegisterPageRoutes(httplib::Server& server, ServiceContext& ctx);

namespace social {

// /page/config, /page/auth/..., /page/me..., /page/avatars/..., /page/players/<id>
void RegisterPageAuthRoutes(httplib::Server& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores);
// /page/leaderboards/..., /page/achievements...
void RegisterPageScoreRoutes(httplib::Server& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores);
// /page/guilds...
void RegisterPageGuildRoutes(httplib::Server& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores);
// /page/friends...
void RegisterPageFriendRoutes(httplib::Server& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores);
// /page/chat/...
void RegisterPageChatRoutes(httplib::Server& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores);
// The page's files.
void RegisterPageStaticRoutes(httplib::Server& server);

}  // namespace social
}  // namespace devserver
