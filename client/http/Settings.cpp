// Token keys over the engine's secret store.
#include "quorvel/client/http/Settings.h"

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/SecretStore.h"

namespace quorvel {

namespace {
// Writes, reads and deletes tokens in the secret store, one entry per environment and token name.
// Setters go through Put and getters through Take, and both build the entry's key with Key, so a
// token is found again only under the environment it was stored for. A write that the store
// refuses is logged with the token's name, not its value, and the setter then returns normally.
void Put(Environment environment, std::string_view name, std::string_view value) {
    if (!engine::SecretStore::Set(Settings::Key(environment, name), value)) {
        engine::Log::Error(std::string("[QuorvelApi] Could not store ") + std::string(name));
    }
}
std::optional<std::string> Take(Environment environment, std::string_view name) {
    // The store's optional is passed on unchanged, so a missing entry reaches the caller as an
    // empty optional, not as empty text.
    return engine::SecretStore::Get(Settings::Key(environment, name));
}
}  // namespace

std::string Settings::Key(Environment environment, std::string_view name) {
    // The number is the enum's underlying value: 1 with qv_refresh_token gives
    // env1qv_refresh_token. Renumbering Environment or renaming a token constant would leave
    // entries already stored out of reach.
    return "env" + std::to_string(static_cast<int>(environment)) + std::string(name);
}

void Settings::SetAccessToken(Environment e, std::string_view t) {
    Put(e, ACCESS_TOKEN, t);
}
std::optional<std::string> Settings::GetAccessToken(Environment e) {
    return Take(e, ACCESS_TOKEN);
}
void Settings::SetRefreshToken(Environment e, std::string_view t) {
    Put(e, REFRESH_TOKEN, t);
}
std::optional<std::string> Settings::GetRefreshToken(Environment e) {
    return Take(e, REFRESH_TOKEN);
}
void Settings::SetZentrovaOauthToken(Environment e, std::string_view t) {
    Put(e, ZENTROVA_OAUTH_TOKEN, t);
}
std::optional<std::string> Settings::GetZentrovaOauthToken(Environment e) {
    return Take(e, ZENTROVA_OAUTH_TOKEN);
}
void Settings::SetZentrovaOauthTokenSecret(Environment e, std::string_view s) {
    Put(e, ZENTROVA_OAUTH_TOKEN_SECRET, s);
}
std::optional<std::string> Settings::GetZentrovaOauthTokenSecret(Environment e) {
    return Take(e, ZENTROVA_OAUTH_TOKEN_SECRET);
}
void Settings::SetZentrovaAutologinToken(Environment e, std::string_view t) {
    Put(e, ZENTROVA_AUTOLOGIN_TOKEN, t);
}
std::optional<std::string> Settings::GetZentrovaAutologinToken(Environment e) {
    return Take(e, ZENTROVA_AUTOLOGIN_TOKEN);
}

void Settings::ClearTokens(Environment e) {
    // The three Zentrova entries stay stored.
    engine::SecretStore::Delete(Key(e, ACCESS_TOKEN));
    engine::SecretStore::Delete(Key(e, REFRESH_TOKEN));
}

}  // namespace quorvel
