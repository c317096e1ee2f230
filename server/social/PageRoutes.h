// The social page and its API: the static page at "/" and the "/page/..."
// routes behind it. RegisterPageRoutes is the route group; the other
// functions add one area each.
#pragma once

#include <httplib.h>

#include "server/http/Router.h"

#include <memory>

#include "server/http/ServiceContext.h"
#include "server/social/SocialStores.h"

namespace devserver {

// "/", "/css/...", "/js/...", "/img/..." and every "/page/..." route.
void RegisterPageRoutes(http::Router& server, ServiceContext& ctx);

namespace social {

// /page/config, /page/auth/..., /page/me..., /page/avatars/..., /page/players/<id>
void RegisterPageAuthRoutes(http::Router& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores);
// /page/leaderboards/..., /page/achievements...
void RegisterPageScoreRoutes(http::Router& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores);
// /page/guilds...
void RegisterPageGuildRoutes(http::Router& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores);
// /page/friends...
void RegisterPageFriendRoutes(http::Router& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores);
// /page/chat/...
void RegisterPageChatRoutes(http::Router& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores);
// The page's files.
void RegisterPageStaticRoutes(http::Router& server);

}  // namespace social
}  // namespace devserver
