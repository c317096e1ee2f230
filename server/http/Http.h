// Shared request handling of the route groups: answers, body parsing, the
// game check and the bearer-token check, and the guard that keeps every
// failure inside the handler.
#pragma once

#include <httplib.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "server/http/Router.h"
#include "server/http/ServiceContext.h"

namespace devserver::http {

// Largest request body accepted; larger ones get 413 "PayloadTooLarge".
inline constexpr size_t MAX_BODY_BYTES = 1024 * 1024;

// Deepest nesting of arrays and objects accepted in a body.
inline constexpr size_t MAX_JSON_DEPTH = 64;

// Answers `status` with a short plain text.
void Fail(httplib::Response& res, int status, std::string_view text);
// Answers 200 with `value` as JSON.
void SendJson(httplib::Response& res, const nlohmann::json& value);

// True when `text` holds a NUL character.
bool HasNul(std::string_view text);

// The body as a JSON object; otherwise answers 400 and returns nothing.
// Bodies nested deeper than MAX_JSON_DEPTH or with a NUL in any text are
// refused too.
std::optional<nlohmann::json> ParseObject(const httplib::Request& req, httplib::Response& res);

// The game named by "game_id" and "public_key" in the query or, failing
// that, in `body`. Answers 403 "Forbidden" and returns null when they do
// not match a registered game, or when they are missing and `required`.
// With neither given and not required, returns null without answering.
const Game* IdentifyGame(const httplib::Request& req, httplib::Response& res,
                         const ServiceContext& ctx, const nlohmann::json* body, bool required,
                         bool& failed);

// The owner of the request's bearer token; answers 401 "Unauthorized" and
// returns nothing when the token is missing, unknown, or of another game
// than `game` (when one was identified).
std::optional<Principal> Authorise(const httplib::Request& req, httplib::Response& res,
                                   ServiceContext& ctx, const Game* game);

// Runs `handler`, turning anything it throws into a logged 500 answer,
// 503 "ServiceUnavailable" when the database does not answer, or 507
// "InsufficientStorage" (with Retry-After) when it has no room to write.
httplib::Server::Handler Guard(
    std::function<void(const httplib::Request&, httplib::Response&)> handler);

// Who sent the request: the peer's address, or, when the peer is on this
// machine (a balancer in front of the service), the address that the
// balancer put last in X-Forwarded-For.
std::string ClientAddress(const httplib::Request& req);

// Parses a whole decimal integer, or nothing.
std::optional<int64_t> ParseInt(std::string_view text);

// True when the request says its body is compressed (any coding but
// "identity" in any of its Content-Encoding lines); such requests get 415
// "UnsupportedContentEncoding".
bool IsEncodedBody(const httplib::Request& req);

// The pre-routing handler that ConfigureRoutes installs: 415 for a body
// with a Content-Encoding. Whoever replaces the pre-routing handler runs it.
httplib::Server::HandlerWithResponse RefuseEncodedBodies();

// What every route table of the service does around its routes: no
// compressed bodies, and the texts of the errors no handler wrote.
void ConfigureRoutes(Router& router);

// One line on stderr, prefixed with the service's name.
void LogLine(const std::string& text);

}  // namespace devserver::http
