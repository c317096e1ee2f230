// The token store of the REST client. Every key is "env" + the environment
// number + the key name (env2qv_token); the values are secrets, so they live
// in the engine's SecretStore and are never logged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quorvel/client/core/Environment.h"

namespace quorvel {

class Settings {
public:
    static constexpr const char* ACCESS_TOKEN = "qv_token";
    static constexpr const char* REFRESH_TOKEN = "qv_refresh_token";
    static constexpr const char* ZENTROVA_OAUTH_TOKEN = "qv_zentrova_oauth_token";
    static constexpr const char* ZENTROVA_OAUTH_TOKEN_SECRET = "qv_zentrova_oauth_token_secret";
    static constexpr const char* ZENTROVA_AUTOLOGIN_TOKEN = "qv_zentrova_autologin_token";

    /// "env" + environment number + name.
    static std::string Key(Environment environment, std::string_view name);

    static void SetAccessToken(Environment environment, std::string_view token);
    static std::optional<std::string> GetAccessToken(Environment environment);
    static void SetRefreshToken(Environment environment, std::string_view token);
    static std::optional<std::string> GetRefreshToken(Environment environment);
    static void SetZentrovaOauthToken(Environment environment, std::string_view token);
    static std::optional<std::string> GetZentrovaOauthToken(Environment environment);
    static void SetZentrovaOauthTokenSecret(Environment environment, std::string_view secret);
    static std::optional<std::string> GetZentrovaOauthTokenSecret(Environment environment);
    static void SetZentrovaAutologinToken(Environment environment, std::string_view token);
    static std::optional<std::string> GetZentrovaAutologinToken(Environment environment);

    /// Deletes the access and the refresh token of that environment only.
    static void ClearTokens(Environment environment);
};

}  // namespace quorvel
