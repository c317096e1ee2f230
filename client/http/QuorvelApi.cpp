// The REST client's requests: identification, base, login and authorised
// requests, the three logins, saves and loads.
#include "quorvel/client/http/QuorvelApi.h"

#include "quorvel/client/core/TextForms.h"
#include "quorvel/client/http/QuorvelApiRequestsManager.h"
#include "quorvel/engine/core/Log.h"

namespace quorvel {

// Builds each backend call as a QuorvelApiRequest whose completion turns the raw outcome into a
// typed reply, then leaves sending to the request queue. Logins clear the stored tokens first and
// store the new ones in LoginOutcome; Save and Load refuse to queue without a stored token. The
// constructor also registers how requests read back after a restart are readied, so it has to run
// before the queue is built.
QuorvelApi* QuorvelApi::instance = nullptr;

namespace {
QuorvelApi::RestoredSaveHandler& RestoredSaves() {
    static auto* handler = new QuorvelApi::RestoredSaveHandler();
    return *handler;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Where the outcome of a save sent again after a restart goes.
std::function<void(const SaveResponseData&)> RestoredSaveOutcome(std::string collection,
                                                                 std::string key) {
    return [collection = std::move(collection),
            key = std::move(key)](const SaveResponseData& reply) {
        // Looked up when the reply arrives, not when the request is restored, so a handler set in
        // between still hears the outcome.
        if (RestoredSaves()) {
            RestoredSaves()(collection, key, reply);
        } else if (!reply.success) {
            engine::Log::Error(
                "[QuorvelApi] A save sent again after a restart failed: " + collection + "/" + key);
        }
    };
}

int Number(Environment e) {
    return static_cast<int>(e);
}
int Number(Platform p) {
    return static_cast<int>(p);
}
}  // namespace

QuorvelApi::QuorvelApi(const Config& config)
    : gameId(config.GameId),
      publicKey(config.PublicKey),
      platform(config.Platform),
      environment(config.Environment) {
    instance = this;
    // The queue consults this filter while its constructor reads the saved form. A queue built
    // earlier would send restored saves without a completion.
    QuorvelApiRequestsManager::SetRestoreFilter(&QuorvelApi::PrepareRestored);
    // Computed once, as its parts do not change after construction; environment 1, platform 2,
    // game "g" and key "k" give "env=1&platform=2&game_id=g&public_key=k".
    getCachedHeader = "env=" + std::to_string(Number(environment)) +
                      "&platform=" + std::to_string(Number(platform)) + "&game_id=" + gameId +
                      "&public_key=" + publicKey;
}

QuorvelApi::~QuorvelApi() {
    if (instance == this)
        instance = nullptr;
}

void QuorvelApi::SetRestoredSaveHandler(RestoredSaveHandler handler) {
    RestoredSaves() = std::move(handler);
}

// Returning true lets the queue send the request again. Only saves gain a completion here, so
// other restored requests go out with nobody told of the answer.
bool QuorvelApi::PrepareRestored(QuorvelApiRequestsManager::RequestData& request) {
    // Drops the query so that the endings below match the bare path; without a '?' find gives npos
    // and the whole URL is kept.
    const std::string path = request.Url.substr(0, request.Url.find('?'));
    // Payment steps written by an older build: sent blind, their answer
    // would reach nobody. The purchase stays pending or completed on the
    // backend, where restoring purchases finds it and hands it to the game.
    if (EndsWith(path, "/v1/payments/all/complete") || EndsWith(path, "/v1/payments/all/claim")) {
        engine::Log::Warning(
            "[QuorvelApi] A saved payment step was left out; restoring purchases finds it");
        return false;
    }
    if (EndsWith(path, "/v1/saves") && request.Body && request.Body->is_object()) {
        // Saved text is outside input: a member of another type reads as empty.
        auto text = [&body = *request.Body](const char* name) {
            auto it = body.find(name);
            return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        const std::string collection = text("collection");
        const std::string key = text("key");
        request.DoneCallback = [collection, key](const std::optional<ApiError>& error,
                                                 const std::optional<std::string>& reply) {
            OrdinaryOutcome<SaveResponseData>(error, reply, RestoredSaveOutcome(collection, key));
        };
    }
    return true;
}

std::string QuorvelApi::StoredToken() const {
    return Settings::GetAccessToken(environment).value_or("");
}

// A request with a body is identified inside that body, one without through its query. The body is
// changed in place, so whoever shares the pointer sees the added members.
QuorvelApiRequest QuorvelApi::CreateNewRequest(std::string path, ApiBody body,
                                               ApiCallback completion) const {
    if (body) {
        if (!body->contains("env"))
            (*body)["env"] = Number(environment);
        // A platform already set is kept: the portal login names the portal's platform, which may
        // differ from the configured one.
        if (!body->contains("platform"))
            (*body)["platform"] = Number(platform);
    } else {
        // A path that has a query is extended with "&": "/v1/saves?collection=a" becomes
        // "/v1/saves?collection=a&env=...", while a plain path gets "?".
        path += (path.find('?') != std::string::npos ? "&" : "?") + getCachedHeader;
    }
    return QuorvelApiRequest(path, std::move(body), std::move(completion));
}

void QuorvelApi::CreateAuthRequest(const std::string& path, ApiBody body,
                                   ResponseCallback completion) {
    // A null body would make the request a GET; an empty object keeps it a POST.
    if (!body)
        body = std::make_shared<OrderedJson>(OrderedJson::object());
    if (!body->contains("env"))
        (*body)["env"] = Number(environment);
    if (!body->contains("game_id"))
        (*body)["game_id"] = gameId;
    if (!body->contains("public_key"))
        (*body)["public_key"] = publicKey;
    // Captures the environment by value rather than this, so the answer can be handled after the
    // client is gone, and its tokens land under the environment that asked.
    auto request = CreateNewRequest(
        path, std::move(body),
        [env = environment, completion = std::move(completion)](
            const std::optional<ApiError>& error, const std::optional<std::string>& text) {
            LoginOutcome(env, error, text, completion);
        });
    // Being unsaveable keeps the credentials out of the saved form, and being important lets the
    // login run before the requests that wait for its token.
    request.MarkAsAuth().Post();
}

void QuorvelApi::LoginOutcome(Environment environment, const std::optional<ApiError>& error,
                              const std::optional<std::string>& text,
                              const ResponseCallback& completion) {
    if (error) {
        if (completion)
            completion(QuorvelCommand::GetErrorResponse<AuthResponseData>(error->GetCode(),
                                                                          error->GetMessage()));
        return;
    }
    Json parsed;
    std::string problem;
    try {
        parsed = Json::parse(text.value_or(""));
        if (!parsed.is_object())
            problem = "the response is not a JSON object";
    } catch (const Json::exception& e) {
        problem = e.what();
    }
    if (!problem.empty()) {
        // Nothing is stored: the environment stays without tokens.
        if (completion)
            completion(QuorvelCommand::GetErrorResponse<AuthResponseData>(
                static_cast<int>(Errors::Unknown), problem));
        return;
    }
    auto record = JsonUtility::FromJson<AuthResponseData>(parsed);
    record.success = true;
    Settings::SetAccessToken(environment, record.accessToken);
    // Requests already waiting were built with the old token or none; they are given the new one
    // before they are sent.
    QuorvelApiRequestsManager::UpdateTokenForRequests(record.accessToken);
    Settings::SetRefreshToken(environment, record.refreshToken);
    // Comes last, so a Save or Load started inside the completion finds the new token stored.
    if (completion)
        completion(record);
}

void QuorvelApi::Auth(const std::string& name, const std::string& password,
                      ResponseCallback completion) {
    // From here until a login succeeds, Save and Load answer NoAccessToken; a failed login
    // therefore does not fall back to the former token.
    Settings::ClearTokens(environment);
    auto body = std::make_shared<OrderedJson>(OrderedJson::object());
    (*body)["name"] = name;
    (*body)["password"] = password;
    CreateAuthRequest("/v1/auth/name", std::move(body), std::move(completion));
}

void QuorvelApi::Auth(const std::string& deviceId, ResponseCallback completion) {
    Settings::ClearTokens(environment);
    auto body = std::make_shared<OrderedJson>(OrderedJson::object());
    (*body)["device_id"] = deviceId;
    CreateAuthRequest("/v1/auth/device", std::move(body), std::move(completion));
}

void QuorvelApi::AuthZentrova(const std::string& userId, Platform portalPlatform,
                              const std::string& oauthToken, const std::string& oauthTokenSecret,
                              ResponseCallback completion) {
    Settings::ClearTokens(environment);
    auto body = std::make_shared<OrderedJson>(OrderedJson::object());
    (*body)["user_id"] = userId;
    (*body)["platform"] = Number(portalPlatform);
    (*body)["oauth_token"] = oauthToken;
    (*body)["oauth_token_secret"] = oauthTokenSecret;
    CreateAuthRequest("/v1/auth/zentrova", std::move(body), std::move(completion));
}

void QuorvelApi::Save(const std::string& collection, const std::string& key,
                      const OrderedJson& value, int64_t version,
                      std::function<void(const SaveResponseData&)> completion) {
    std::string token = StoredToken();
    if (token.empty()) {
        if (completion)
            completion(QuorvelCommand::GetErrorResponse<SaveResponseData>(
                static_cast<int>(Errors::NoAccessToken), ""));
        return;
    }
    auto body = std::make_shared<OrderedJson>(OrderedJson::object());
    (*body)["collection"] = collection;
    (*body)["key"] = key;
    (*body)["value"] = value;
    auto request = CreateNewRequest(
        "/v1/saves", std::move(body),
        [completion = std::move(completion)](const std::optional<ApiError>& error,
                                             const std::optional<std::string>& text) {
            OrdinaryOutcome<SaveResponseData>(error, text, completion);
        });
    // The version travels as a header, which the saved form keeps, so a save sent again after a
    // restart still states it.
    request.SetToken(token).SetHeader("data-version", TextForms::Decimal(version));
    // Saveable by default: if the process ends first, the queue's saved form can carry the save to
    // the next start, where PrepareRestored gives it a new completion.
    request.Post();
}

void QuorvelApi::Load(const std::string& collection, const std::string& key,
                      std::function<void(const LoadResponseData&)> completion) {
    if (StoredToken().empty()) {
        if (completion)
            completion(QuorvelCommand::GetErrorResponse<LoadResponseData>(
                static_cast<int>(Errors::NoAccessToken), ""));
        return;
    }
    // Names are percent-encoded so that a collection or key cannot add or
    // change query members; plain names go out unchanged.
    std::string path = "/v1/saves?collection=" + TextForms::PercentEncode(collection);
    if (!key.empty())
        path += "&key=" + TextForms::PercentEncode(key);
    // The null body makes this a GET, which is not saved; CreateNewRequest appends the
    // identification to the query built here.
    SendAuthorised<LoadResponseData>(path, nullptr, std::move(completion));
}

}  // namespace quorvel
