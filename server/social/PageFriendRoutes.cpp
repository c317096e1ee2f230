// Friend routes: lists by state, add (request or accept), remove.
#include "server/http/Http.h"
#include "server/social/PageHttp.h"
#include "server/social/PageRoutes.h"

namespace devserver::social {
namespace {

using nlohmann::json;

// Throws when no player id comes out, so the routes below can pass the result straight on; Authed
// turns the PageError into the 404 answer. The id may be sent as text or as a number, since Text
// gives 42 as "42".
int64_t FriendOf(const json& body) {
    auto id = Profiles::PlayerIdOf(Text(body, "friend_id"));
    if (!id) throw PageError(404, CODE_UNKNOWN, "NoSuchPlayer");
    return *id;
}

}  // namespace

void RegisterPageFriendRoutes(http::Router& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores) {
    // The handlers keep only this reference; the copy of the shared pointer that Authed stores in
    // each of them keeps the target alive.
    SocialStores& s = *stores;

    server.Get("/page/friends", Authed(ctx, stores, [&s](const httplib::Request& req, httplib::Response& res,
                                                         const PageCaller& who, const json&) {
                   // A state that does not parse counts as 0. The range check has to come before
                   // the cast to FriendState below: state=4 is answered with 400 and never becomes
                   // an enum value.
                   const int64_t state = http::ParseInt(req.get_param_value("state")).value_or(0);
                   if (state < 0 || state > 3) throw PageError(400, CODE_UNKNOWN, "BadFriendState");
                   // Starts as an array so that a player with an empty list gets [] and not null.
                   json out = json::array();
                   // Ids without a profile are skipped, so the answer can be shorter than the
                   // list.
                   for (int64_t id : s.friends.List(who.player.playerId, static_cast<FriendState>(state)))
                       if (auto info = s.profiles.Find(id)) out.push_back(Profiles::PublicJson(*info, Origin(req)));
                   http::SendJson(res, out);
               }));

    server.Post("/page/friends/add", Authed(ctx, stores, [&s](const httplib::Request&, httplib::Response& res,
                                                              const PageCaller& who, const json& body) {
                    const auto result = s.friends.Add(who.player.gameId, who.player.playerId, FriendOf(body));
                    // Indexed by the number of the result, so the order here must follow the enum
                    // that Add returns: 1 gives "accepted". A further enum value needs a further
                    // name.
                    const char* names[] = {"requested", "accepted", "already_friends"};
                    http::SendJson(res, {{"result", names[static_cast<int>(result)]}});
                }));

    server.Post("/page/friends/remove", Authed(ctx, stores, [&s](const httplib::Request&, httplib::Response& res,
                                                                 const PageCaller& who, const json& body) {
                    // FriendOf runs first; if it throws, nothing is removed.
                    s.friends.Remove(who.player.playerId, FriendOf(body));
                    http::SendJson(res, json::object());
                }));
}

}  // namespace devserver::social
