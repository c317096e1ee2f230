// What the example screens are told about the service: the examples' game
// id and public key, and the name, password and display name of their
// credentials login. All are settings; the password lives in the secret
// store and is never logged.
#pragma once

#include <memory>
#include <string>

#include "quorvel/client/core/Config.h"

namespace examples {

class ExampleSettings {
public:
    static constexpr const char* SETTING_GAME_ID = "examples_game_id";
    static constexpr const char* SETTING_PUBLIC_KEY = "examples_public_key";
    static constexpr const char* SETTING_LOGIN = "examples_login";
    static constexpr const char* SETTING_PASSWORD = "examples_password";
    static constexpr const char* SETTING_DISPLAY_NAME = "examples_display_name";
    /// The secret store's key of the login's password.
    static constexpr const char* SECRET_PASSWORD = "quorvel_examples_password";

    /// Defaults: the examples' game that the reference service registers
    /// and its demo account (whose password is the service's default too).
    static constexpr const char* DEFAULT_GAME_ID = "31cdb8e8-1381-46f5-8269-2d9297b2635c";
    static constexpr const char* DEFAULT_PUBLIC_KEY = "Mu5DKHJJTX9Pezl7P1Rv";
    /// The examples' leaderboard at the reference service.
    static constexpr const char* DEFAULT_LEADERBOARD_ID = "c13eeecf-e373-4e29-9e28-3b45a59e0270";
    static constexpr const char* DEFAULT_LOGIN = "demo";
    static constexpr const char* DEFAULT_PASSWORD = "demo-password";
    static constexpr const char* DEFAULT_DISPLAY_NAME = "Demo";

    static std::string GameId();
    static std::string PublicKey();
    static std::string LoginName();
    static std::string DisplayName();
    /// The login's password: a password given as a setting replaces the
    /// stored one; otherwise the stored one; otherwise the default, stored.
    static std::string Password();

    /// The configuration every screen starts the client with.
    static std::shared_ptr<quorvel::Config> MakeConfig(const std::string& defaultChannel);
    /// The credentials login with the settings above, no callback.
    static void LoginWithCredentials();
};

}  // namespace examples
