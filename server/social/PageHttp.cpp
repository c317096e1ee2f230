// Session check, error answers and body readers of the social API.
#include "server/social/PageHttp.h"

#include "server/http/Http.h"

namespace devserver::social {

using nlohmann::json;

// Sets status and body together, for both handler wrappers and for ReadBody. The message must be
// valid UTF-8, because dump() throws on anything else.
void SendError(httplib::Response& res, const PageError& error) {
    res.status = error.Status();
    res.set_content(json{{"code", error.Code()}, {"message", error.what()}}.dump(), "application/json");
}

namespace {

// Parses the body of a POST; answers and returns false when it is no object.
bool ReadBody(const httplib::Request& req, httplib::Response& res, json& body) {
    if (req.method != "POST") {
        body = json::object();
        return true;
    }
    // An empty POST counts as {}, so routes without arguments need no body.
    if (req.body.empty()) {
        body = json::object();
        return true;
    }
    // The last argument turns parse exceptions off; bad text gives a discarded value instead.
    // Valid JSON such as [1] is refused too, since the readers below look members up by name.
    body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        SendError(res, PageError(400, CODE_UNKNOWN, "MalformedJson"));
        return false;
    }
    return true;
}

}  // namespace

httplib::Server::Handler Authed(ServiceContext& ctx, std::shared_ptr<SocialStores> stores, AuthedHandler handler) {
    // The null becomes an empty function, which the other overload tests before calling.
    return Authed(ctx, std::move(stores), nullptr, std::move(handler));
}

httplib::Server::Handler Authed(ServiceContext& ctx, std::shared_ptr<SocialStores> stores, VersionsAlongOf along,
                                AuthedHandler handler) {
    // `ctx` is held by reference and must outlive the server's handlers; `stores` is held by
    // shared pointer and kept alive by them.
    return http::Guard([&ctx, stores, along = std::move(along), handler = std::move(handler)](
                           const httplib::Request& req, httplib::Response& res) {
        try {
            const std::string header = req.get_header_value("Authorization");
            constexpr std::string_view scheme = "Bearer ";
            std::optional<PagePlayer> player;
            // The header must be longer than the scheme, so "Bearer " with no token behind it is
            // refused without a session lookup.
            if (header.size() > scheme.size() && header.compare(0, scheme.size(), scheme) == 0)
                player = stores->profiles.Authenticate(header.substr(scheme.size()),
                                                       along ? along(req) : std::vector<VersionAlong>{});
            // Null both without a session and when the session's game is not registered; the two
            // cases get the same 401.
            const Game* game = player ? ctx.games.Find(player->gameId) : nullptr;
            if (!game) return SendError(res, PageError(401, CODE_NOT_AUTHORIZED, "NotAuthorized"));
            json body;
            // Read after the session check, so a caller without a session gets 401 even with a
            // malformed body. On false the error answer is already set.
            if (!ReadBody(req, res, body)) return;
            // PageCaller refers to the game and is a temporary: a handler must not keep it beyond
            // the call.
            handler(req, res, PageCaller{*player, *game}, body);
        } catch (const PageError& e) {
            // Only PageError is handled here; other exceptions pass on to http::Guard.
            SendError(res, e);
        }
    });
}

httplib::Server::Handler Open(OpenHandler handler) {
    return http::Guard([handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        try {
            json body;
            if (!ReadBody(req, res, body)) return;
            handler(req, res, body);
        } catch (const PageError& e) {
            SendError(res, e);
        }
    });
}

std::string Origin(const httplib::Request& req) {
    const std::string host = req.get_header_value("Host");
    if (host.empty() || host.size() > 255) return "";
    // The unsigned type matters, as std::isalnum is undefined for negative values. Brackets and
    // colons let IPv6 hosts such as [::1]:8080 through.
    for (unsigned char ch : host)
        if (!(std::isalnum(ch) || ch == '.' || ch == '-' || ch == ':' || ch == '[' || ch == ']')) return "";
    return "http://" + host;
}

std::string Text(const json& body, const char* name) {
    auto it = body.find(name);
    if (it == body.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    // Other types come back as their JSON text: 42 as "42", true as "true".
    return it->dump();
}

int64_t Integer(const json& body, const char* name, int64_t fallback) {
    auto it = body.find(name);
    if (it == body.end()) return fallback;
    // Fractions are not rounded: 3.0 is a float in JSON terms and ends at the fallback, as null
    // does.
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    if (it->is_string()) return http::ParseInt(it->get<std::string>()).value_or(fallback);
    return fallback;
}

}  // namespace devserver::social
