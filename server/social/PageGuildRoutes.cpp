// Guild routes: the player's guild, create, join, leave, delete, approve,
// reject or kick, search and experience.
#include "server/http/Http.h"
#include "server/social/PageHttp.h"
#include "server/social/PageRoutes.h"

namespace devserver::social {
namespace {

using nlohmann::json;

// The same pattern as the friend routes: a member_id that yields no player id ends the request
// with 404 before approve or reject touches the guild stores.
int64_t MemberOf(const json& body) {
    auto id = Profiles::PlayerIdOf(Text(body, "member_id"));
    if (!id) throw PageError(404, CODE_UNKNOWN, "NoSuchMember");
    return *id;
}

}  // namespace

void RegisterPageGuildRoutes(http::Router& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores) {
    // Outlives this function because every handler made by Authed also holds the shared pointer.
    SocialStores& s = *stores;
    // Wraps a function from caller and body to JSON into a full POST route. The outer lambda may
    // capture by reference since it is called only during registration, but `work` is copied into
    // the handler, which runs long afterwards. A PageError thrown by `work` reaches the catch in
    // Authed, so no partial answer is sent.
    auto post = [&](const char* path, std::function<json(const PageCaller&, const json&)> work) {
        server.Post(path, Authed(ctx, stores, [work](const httplib::Request&, httplib::Response& res,
                                                     const PageCaller& who, const json& body) {
                        http::SendJson(res, work(who, body));
                    }));
    };

    server.Get("/page/guilds/mine", Authed(ctx, stores, [&s](const httplib::Request& req, httplib::Response& res,
                                                             const PageCaller& who, const json&) {
                   // Only the exact value "0" asks for the short form; a missing parameter reads
                   // as "" and so means full.
                   const bool full = req.get_param_value("full") != "0";
                   http::SendJson(res, s.guilds.Info(who.player.playerId, full));
               }));

    server.Get("/page/guilds/search", Authed(ctx, stores, [&s](const httplib::Request& req, httplib::Response& res,
                                                               const PageCaller& who, const json&) {
                   const std::string text = req.get_param_value("q");
                   // Counts bytes, not letters: 51 letters of two UTF-8 bytes each make 102 and
                   // are refused.
                   if (text.size() > 100) throw PageError(400, CODE_UNKNOWN, "SearchTooLong");
                   http::SendJson(res, s.guilds.Search(who.player.gameId, text));
               }));

    // A guild is open unless the body says otherwise: a missing "open" becomes 1, while false, 0
    // and "0" all become 0.
    post("/page/guilds", [&s](const PageCaller& who, const json& body) {
        return s.guilds.Create(who.player.gameId, who.player.playerId, Text(body, "name"), Text(body, "description"),
                               Integer(body, "open", 1) != 0);
    });
    post("/page/guilds/join", [&s](const PageCaller& who, const json& body) {
        const GuildRole role = s.guilds.Join(who.player.gameId, who.player.playerId, Text(body, "guild_id"));
        // Looked up after Join, as joining need not leave the player with a guild. In that case
        // the answer starts as an empty object, and "state" is added either way so the client can
        // always read the role.
        json out = s.guilds.MineOf(who.player.playerId) ? s.guilds.Info(who.player.playerId, false) : json::object();
        out["state"] = static_cast<int>(role);
        return out;
    });
    // Takes no arguments from the body: the player alone decides which guild is left. An empty
    // body is enough, but a malformed one is still refused before this runs.
    post("/page/guilds/leave", [&s](const PageCaller& who, const json&) {
        s.guilds.Leave(who.player.playerId);
        return json::object();
    });
    post("/page/guilds/delete", [&s](const PageCaller& who, const json&) {
        s.guilds.Delete(who.player.playerId);
        return json::object();
    });
    // The acting player goes first and the member second. Both are plain integers, so swapping
    // them would compile.
    post("/page/guilds/approve", [&s](const PageCaller& who, const json& body) {
        s.guilds.Approve(who.player.playerId, MemberOf(body));
        return json::object();
    });
    post("/page/guilds/reject", [&s](const PageCaller& who, const json& body) {
        s.guilds.Reject(who.player.playerId, MemberOf(body));
        return json::object();
    });
    // A missing or unreadable amount is passed on as -1, which keeps it apart from a real 0.
    post("/page/guilds/experience", [&s](const PageCaller& who, const json& body) {
        return s.guilds.AddExperience(who.player.playerId, Integer(body, "amount", -1), Text(body, "add_key"));
    });
}

}  // namespace devserver::social
