// Request handling shared by the social API's routes: who is calling (the
// page session in the bearer header), refusals as {"code","message"} with
// an HTTP status, and small readers of JSON bodies.
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/http/ServiceContext.h"
#include "server/social/PageError.h"
#include "server/social/SocialStores.h"

namespace devserver::social {

// The logged-in player of a request and the game they play.
struct PageCaller {
    PagePlayer player;
    const Game& game;
};

using AuthedHandler =
    std::function<void(const httplib::Request&, httplib::Response&, const PageCaller&, const nlohmann::json& body)>;
using OpenHandler = std::function<void(const httplib::Request&, httplib::Response&, const nlohmann::json& body)>;

// A handler for a logged-in player: 401 {"code":2} without a valid session.
// POST bodies must be JSON objects; GETs get an empty object.
httplib::Server::Handler Authed(ServiceContext& ctx, std::shared_ptr<SocialStores> stores, AuthedHandler handler);
// The same, reading the shared versions `along(request)` names in the
// session's own statement: PageCaller::player.versions.
using VersionsAlongOf = std::function<std::vector<VersionAlong>(const httplib::Request&)>;
httplib::Server::Handler Authed(ServiceContext& ctx, std::shared_ptr<SocialStores> stores, VersionsAlongOf along,
                                AuthedHandler handler);
// A handler that needs no session (logins, the game's page settings).
httplib::Server::Handler Open(OpenHandler handler);

void SendError(httplib::Response& res, const PageError& error);

// "http://<host>" of the request, for absolute picture addresses; "" when
// the Host header holds anything but a plain host name and port.
std::string Origin(const httplib::Request& req);

// Members of a body: a text (numbers are taken in their JSON form), an
// integer (texts holding one count), or the default.
std::string Text(const nlohmann::json& body, const char* name);
int64_t Integer(const nlohmann::json& body, const char* name, int64_t fallback = 0);

}  // namespace devserver::social
