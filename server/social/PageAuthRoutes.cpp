// Logins of the page (guest by device, credentials, custom id), logout, the
// player's profile (name, avatar), the avatar sets, another player's card
// and the game's page settings.
#include <ctime>

#include "server/http/Http.h"
#include "server/social/PageHttp.h"
#include "server/social/PageRoutes.h"
#include "server/social/PageSettings.h"
#include "server/social/PlayerRanks.h"

namespace devserver::social {
namespace {

using nlohmann::json;

// Finds the game a request without a session speaks for. Each of the two values is looked up on
// its own, first in the query and then in the body, so one may come from either place. The result
// is never null: a pair that Check turns down ends the request with 403.
const Game* CheckGame(const httplib::Request& req, ServiceContext& ctx, const json& body) {
    std::string id = req.has_param("game_id") ? req.get_param_value("game_id") : Text(body, "game_id");
    std::string key = req.has_param("public_key") ? req.get_param_value("public_key") : Text(body, "public_key");
    const Game* game = ctx.games.Check(id, key);
    if (!game) throw PageError(403, CODE_NO_GAME_ID, "Forbidden");
    return game;
}

// The name a login asks for, when it asks for a valid one.
std::optional<std::string> WantedName(const json& body) {
    // A missing name and an empty one both mean that no name was asked for, which is no error.
    // Only a name that was given and that CleanName rejects ends the login with 400.
    const std::string name = Text(body, "display_name");
    if (name.empty()) return std::nullopt;
    auto clean = Profiles::CleanName(name);
    if (!clean) throw PageError(400, CODE_UNKNOWN, "BadDisplayName");
    return clean;
}

// Reads the profile afresh, so callers that have just changed a name or an avatar answer with what
// is stored. A player without a profile gets 401, as if not logged in.
json Me(SocialStores& s, int64_t playerId, const std::string& origin) {
    auto info = s.profiles.Find(playerId);
    if (!info) throw PageError(401, CODE_NOT_AUTHORIZED, "NotAuthorized");
    return Profiles::PublicJson(*info, origin);
}

// The common end of the three logins. The profile has to be ensured first, because Me answers 401
// for a player who has none.
void Answer(httplib::Response& res, SocialStores& s, int64_t playerId, const httplib::Request& req) {
    s.profiles.EnsureProfile(playerId);
    http::SendJson(res, {{"token", s.profiles.OpenSession(playerId)}, {"player", Me(s, playerId, Origin(req))}});
}

json AvatarSet(const std::string& origin) {
    // The position in this array decides the id: names[0], Fox, is 1 and names[11], Alien, is 12.
    // A larger DEFAULT_AVATARS needs its names added here, since entries without one would be null
    // pointers.
    static const char* names[Profiles::DEFAULT_AVATARS] = {"Fox",   "Owl",    "Cat",  "Bear", "Panda", "Frog",
                                                           "Tiger", "Koala",  "Bunny", "Robot", "Ghost", "Alien"};
    json list = json::array();
    for (int i = 0; i < Profiles::DEFAULT_AVATARS; ++i) list.push_back({{"name", names[i]}, {"id", i + 1}});
    return {{"avatars_info", list}, {"remote_url", origin + "/img/avatars/"}};
}

}  // namespace

// The handlers hold ctx and, in many cases, the stores by plain reference, so both must live for
// as long as the server can call a route.
void RegisterPageAuthRoutes(http::Router& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores) {
    SocialStores& s = *stores;

    server.Get("/page/config", Open([&ctx](const httplib::Request& req, httplib::Response& res, const json& body) {
                   // The page can ask for this before any login: the game id and key are all it
                   // needs to show.
                   const Game* game = CheckGame(req, ctx, body);
                   const PageSettings settings = PageSettings::Of(*game);
                   json boards = json::array();
                   for (const Leaderboard& b : game->leaderboards) boards.push_back({{"id", b.id}, {"name", b.name}});
                   http::SendJson(res, {{"game_id", game->gameId},
                                        {"leaderboards", boards},
                                        {"channels", settings.channels},
                                        {"has_achievements", !game->achievements.empty()}});
               }));

    server.Post("/page/auth/guest", Open([&ctx, &s](const httplib::Request& req, httplib::Response& res, const json& body) {
                    const Game* game = CheckGame(req, ctx, body);
                    const std::string device = Text(body, "device_id");
                    if (device.empty() || device.size() > 200) throw PageError(400, CODE_UNKNOWN, "DeviceIdRequired");
                    // Checked before the login, so a bad name ends the request before the account
                    // is touched. The other two logins keep the same order.
                    auto name = WantedName(body);
                    // The same player as the backend's device login, so the
                    // page and the game's saves belong to one account.
                    const int64_t player = ctx.accounts.LoginByDevice(game->gameId, device);
                    // Without a display_name the stored name stays as it is, so a returning player
                    // does not lose it by logging in again.
                    if (name) s.profiles.SetDisplayName(player, *name);
                    Answer(res, s, player, req);
                }));

    server.Post("/page/auth/credentials",
                Open([&ctx, &s](const httplib::Request& req, httplib::Response& res, const json& body) {
                    const Game* game = CheckGame(req, ctx, body);
                    const std::string login = Text(body, "login");
                    const std::string password = Text(body, "password");
                    // The lengths are limits in bytes, not characters, and are checked before
                    // LoginByName gets the values.
                    if (login.empty() || login.size() > 100) throw PageError(400, CODE_UNKNOWN, "LoginRequired");
                    if (password.empty() || password.size() > 200) throw PageError(400, CODE_UNKNOWN, "PasswordRequired");
                    auto name = WantedName(body);
                    int64_t player = 0, retryAfter = 0;
                    // Every outcome but Ok throws, so the code after the switch runs only with the
                    // player that LoginByName filled in.
                    switch (ctx.accounts.LoginByName(game->gameId, login, password, http::ClientAddress(req), player,
                                                     retryAfter)) {
                        case Accounts::NameLogin::Ok: break;
                        case Accounts::NameLogin::WrongPassword:
                            throw PageError(401, CODE_UNKNOWN, "WrongLoginOrPassword");
                        case Accounts::NameLogin::Throttled:
                            // The header is set before the throw because nothing after it in the
                            // handler runs. The wait comes from LoginByName, while the Busy case
                            // uses a fixed second.
                            res.set_header("Retry-After", std::to_string(retryAfter));
                            throw PageError(429, CODE_UNKNOWN, "TooManyFailedLogins");
                        case Accounts::NameLogin::Busy:
                            res.set_header("Retry-After", "1");
                            throw PageError(503, CODE_UNKNOWN, "ServiceBusy");
                    }
                    if (name) s.profiles.SetDisplayName(player, *name);
                    Answer(res, s, player, req);
                }));

    server.Post("/page/auth/custom", Open([&ctx, &s](const httplib::Request& req, httplib::Response& res, const json& body) {
                    const Game* game = CheckGame(req, ctx, body);
                    const std::string user = Text(body, "user_name");
                    if (user.empty() || user.size() > 200) throw PageError(400, CODE_UNKNOWN, "UserNameRequired");
                    auto name = WantedName(body);
                    // Without a display_name the custom id doubles as the name: user_name "ann"
                    // passes "ann" for both. A name that was asked for is also set on the next
                    // line, so it takes effect whatever the login did with it.
                    const int64_t player = s.profiles.LoginByCustomId(game->gameId, user, name.value_or(user));
                    if (name) s.profiles.SetDisplayName(player, *name);
                    Answer(res, s, player, req);
                }));

    server.Post("/page/auth/logout", Authed(ctx, stores, [&s](const httplib::Request& req, httplib::Response& res,
                                                              const PageCaller&, const json&) {
                    // The token follows the 7 characters of "Bearer ". On a shorter header substr
                    // would throw, so the handler relies on the header having been checked before
                    // it runs.
                    s.profiles.CloseSession(req.get_header_value("Authorization").substr(7));
                    http::SendJson(res, json::object());
                }));

    server.Get("/page/me", Authed(ctx, stores, [&s](const httplib::Request& req, httplib::Response& res,
                                                    const PageCaller& who, const json&) {
                   json me = Me(s, who.player.playerId, Origin(req));
                   int64_t points = 0;
                   // A game without achievements skips the read and keeps 0 points, so its players
                   // still get a rank, the one for 0.
                   if (!who.game.achievements.empty())
                       points = s.achievements.List(who.game, who.player.playerId).value("scores", int64_t{0});
                   const PlayerRank rank = PlayerRank::ForPoints(points);
                   me["points"] = points;
                   me["rank_index"] = rank.index;
                   me["rank_name"] = rank.name;
                   http::SendJson(res, me);
               }));

    server.Post("/page/me/name", Authed(ctx, stores, [&s](const httplib::Request& req, httplib::Response& res,
                                                          const PageCaller& who, const json& body) {
                    // The cleaned form is what gets stored, not the text that was sent, and the
                    // answer carries the profile as read back.
                    auto name = Profiles::CleanName(Text(body, "display_name"));
                    if (!name) throw PageError(400, CODE_UNKNOWN, "BadDisplayName");
                    s.profiles.SetDisplayName(who.player.playerId, *name);
                    http::SendJson(res, Me(s, who.player.playerId, Origin(req)));
                }));

    server.Post("/page/me/avatar", Authed(ctx, stores, [&s](const httplib::Request& req, httplib::Response& res,
                                                            const PageCaller& who, const json& body) {
                    // A missing avatar_id counts as -1, which is outside the default range.
                    const int64_t id = Integer(body, "avatar_id", -1);
                    // Default ids, from 1 up, are accepted without looking at the game's settings.
                    // Other ids must be among the game's own avatars, and one above
                    // LAST_GAME_AVATAR is turned down before the cast to int.
                    const bool known = (id >= 1 && id <= Profiles::DEFAULT_AVATARS) ||
                                       (id <= PageSettings::LAST_GAME_AVATAR &&
                                        PageSettings::Of(who.game).HasAvatar(static_cast<int>(id)));
                    if (!known) throw PageError(400, CODE_UNKNOWN, "NoSuchAvatar");
                    s.profiles.SetAvatar(who.player.playerId, static_cast<int>(id));
                    http::SendJson(res, Me(s, who.player.playerId, Origin(req)));
                }));

    server.Get("/page/avatars/default", Authed(ctx, stores, [](const httplib::Request& req, httplib::Response& res,
                                                               const PageCaller&, const json&) {
                   // The same list for every game; only the address in front of the pictures
                   // depends on the request.
                   http::SendJson(res, AvatarSet(Origin(req)));
               }));

    // The caller's game's own pictures, from its page settings.
    server.Get("/page/avatars/game", Authed(ctx, stores, [](const httplib::Request& req, httplib::Response& res,
                                                            const PageCaller& who, const json&) {
                   json list = json::array();
                   for (const GameAvatar& a : PageSettings::Of(who.game).avatars)
                       list.push_back({{"name", a.name}, {"id", a.id}});
                   // Both avatar sets name the same picture folder, so an id has to mean one
                   // picture across the two.
                   http::SendJson(res, {{"avatars_info", list}, {"remote_url", Origin(req) + "/img/avatars/"}});
               }));

    // Another player's card, for the page's player popup.
    server.Get(R"(/page/players/(\d{1,18}))", Authed(ctx, stores, [&s](const httplib::Request& req,
                                                                      httplib::Response& res, const PageCaller& who,
                                                                      const json&) {
                   // The route admits at most 18 digits, and the largest such number is still
                   // below the int64_t limit of about 9.2e18.
                   auto id = Profiles::PlayerIdOf(req.matches[1]);
                   auto info = id ? s.profiles.Find(*id) : std::nullopt;
                   // A player of another game gets the same 404 as one who does not exist, so the
                   // caller cannot tell the two apart.
                   if (!info || info->gameId != who.player.gameId) throw PageError(404, CODE_UNKNOWN, "NoSuchPlayer");
                   json card = Profiles::PublicJson(*info, Origin(req));
                   auto state = s.friends.StateOf(who.player.playerId, info->playerId);
                   // -1 stands for no state between the two players, which keeps the field a
                   // number in every answer.
                   card["friend_state"] = state ? static_cast<int>(*state) : -1;
                   // Online means seen within the last 300 seconds: a player last seen at 1000
                   // counts as online up to and including 1300.
                   card["online"] = info->lastSeen + 300 >= static_cast<int64_t>(std::time(nullptr));
                   auto theirs = s.guilds.MineOf(info->playerId);
                   auto mine = s.guilds.MineOf(who.player.playerId);
                   // The id goes out as text, and both guild fields are empty strings for a player
                   // without a guild.
                   card["guild_id"] = theirs ? std::to_string(theirs->guildId) : "";
                   card["guild_name"] = theirs ? s.guilds.NameOf(theirs->guildId) : "";
                   // Both must be in a guild before the ids are compared, so two players without
                   // one are not mates.
                   card["guild_mate"] = theirs && mine && theirs->guildId == mine->guildId;
                   http::SendJson(res, card);
               }));
}

}  // namespace devserver::social
