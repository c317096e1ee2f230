// The three logins. Each answers {"accessToken":..,"refreshToken":..}.
#include "server/http/Http.h"
#include "server/routes/RouteGroups.h"
#include "server/store/Crypto.h"

namespace devserver {
namespace {

using nlohmann::json;

// A non-empty text member, or nothing.
std::optional<std::string> Text(const json& body, const char* name) {
    auto it = body.find(name);
    // The type is tested before get_ref, which throws on a value that is not a string. A missing
    // member, a number and "" all give nothing, so callers need one check.
    if (it == body.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

// Tokens are hex digits, which JSON never escapes: the answer is written
// directly, the same text the JSON writer makes, without building a value.
void SendTokens(httplib::Response& res, const TokenPair& tokens) {
    res.status = 200;
    res.set_content(R"({"accessToken":")" + tokens.accessToken + R"(","refreshToken":")" +
                        tokens.refreshToken + R"("})",
                    "application/json");
}

// The identification every login shares; answers the failure itself.
const Game* Begin(const httplib::Request& req, httplib::Response& res, ServiceContext& ctx,
                  std::optional<json>& body) {
    // The parsed body stays with the caller, which reads its login fields from it once the game is
    // known.
    body = http::ParseObject(req, res);
    if (!body)
        return nullptr;
    // Not looked at here: every login needs a game, so a null result alone ends the request.
    bool failed = false;
    return http::IdentifyGame(req, res, ctx, &*body, true, failed);
}

}  // namespace

// The handlers run after this function returns and hold ctx by reference, so it must live as long
// as the server serves requests.
void RegisterAuthRoutes(http::Router& server, ServiceContext& ctx) {
    server.Post("/v1/auth/name",
                http::Guard([&ctx](const httplib::Request& req, httplib::Response& res) {
                    std::optional<json> body;
                    const Game* game = Begin(req, res, ctx, body);
                    if (!game)
                        return;
                    auto name = Text(*body, "name");
                    auto password = Text(*body, "password");
                    if (!name || !password)
                        return http::Fail(res, 400, "NameAndPasswordRequired");
                    // Filled in by LoginByName: player is used only after Ok, retryAfter only
                    // after Throttled.
                    int64_t player = 0, retryAfter = 0;
                    // Each outcome returns its own answer and there is no default, so a new
                    // NameLogin value needs a case here; without one the handler would end with no
                    // answer set.
                    switch (ctx.accounts.LoginByName(game->gameId, *name, *password,
                                                     http::ClientAddress(req), player, retryAfter)) {
                        case Accounts::NameLogin::Ok:
                            return SendTokens(res, ctx.accounts.IssueTokens(player));
                        case Accounts::NameLogin::WrongPassword:
                            return http::Fail(res, 401, "Unauthorized");
                        case Accounts::NameLogin::Throttled:
                            res.set_header("Retry-After", std::to_string(retryAfter));
                            return http::Fail(res, 429, "TooManyFailedLogins");
                        // This outcome brings no wait time of its own, so clients are told a fixed
                        // one second.
                        case Accounts::NameLogin::Busy:
                            res.set_header("Retry-After", "1");
                            return http::Fail(res, 503, "ServiceBusy");
                    }
                }));

    server.Post("/v1/auth/device",
                http::Guard([&ctx](const httplib::Request& req, httplib::Response& res) {
                    std::optional<json> body;
                    const Game* game = Begin(req, res, ctx, body);
                    if (!game)
                        return;
                    auto device = Text(*body, "device_id");
                    if (!device)
                        return http::Fail(res, 400, "DeviceIdRequired");
                    // There is no refused outcome to handle here: DeviceLogin gives the token pair
                    // itself, whereas the name login gets a player id and then calls IssueTokens.
                    SendTokens(res, ctx.accounts.DeviceLogin(game->gameId, *device));
                }));

    // The portal vouches for its user by signing user id and OAuth token
    // with the secret it shares with the game: oauth_token_secret must be
    // hex(HMAC-SHA-256(portal secret, user_id + ":" + oauth_token)).
    server.Post(
        "/v1/auth/zentrova",
        http::Guard([&ctx](const httplib::Request& req, httplib::Response& res) {
            std::optional<json> body;
            const Game* game = Begin(req, res, ctx, body);
            if (!game)
                return;
            auto user = Text(*body, "user_id");
            auto token = Text(*body, "oauth_token");
            auto signature = Text(*body, "oauth_token_secret");
            if (!user || !token || !signature)
                return http::Fail(res, 400, "PortalCredentialsRequired");
            // A game with an empty portal secret refuses every portal login before a signature is
            // computed. Otherwise user_id "42" and oauth_token "abc" are signed as "42:abc", and
            // the hex text must equal the one sent.
            if (game->portalSecret.empty() ||
                !crypto::ConstantTimeEquals(
                    crypto::HmacSha256Hex(game->portalSecret, *user + ":" + *token), *signature))
                return http::Fail(res, 401, "Unauthorized");
            // Only the user id goes on from here; the OAuth token serves the signature alone.
            SendTokens(res, ctx.accounts.PortalLogin(game->gameId, *user));
        }));
}

}  // namespace devserver
