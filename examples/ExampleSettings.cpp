// The examples' settings and the configuration they share.
#include "examples/ExampleSettings.h"

#include "quorvel/client/core/Auth.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/store/SecretStore.h"

namespace examples {

std::string ExampleSettings::GameId() {
    return quorvel::engine::Settings::Get(SETTING_GAME_ID, DEFAULT_GAME_ID);
}
std::string ExampleSettings::PublicKey() {
    return quorvel::engine::Settings::Get(SETTING_PUBLIC_KEY, DEFAULT_PUBLIC_KEY);
}
std::string ExampleSettings::LoginName() {
    return quorvel::engine::Settings::Get(SETTING_LOGIN, DEFAULT_LOGIN);
}
std::string ExampleSettings::DisplayName() {
    return quorvel::engine::Settings::Get(SETTING_DISPLAY_NAME, DEFAULT_DISPLAY_NAME);
}

std::string ExampleSettings::Password() {
    if (auto given = quorvel::engine::Settings::Find(SETTING_PASSWORD); given && !given->empty()) {
        if (!quorvel::engine::SecretStore::Set(SECRET_PASSWORD, *given))
            quorvel::engine::Log::Warning("The examples' password could not be kept in the secret store");
        return *given;
    }
    if (auto stored = quorvel::engine::SecretStore::Get(SECRET_PASSWORD); stored && !stored->empty())
        return *stored;
    quorvel::engine::SecretStore::Set(SECRET_PASSWORD, DEFAULT_PASSWORD);
    return DEFAULT_PASSWORD;
}

std::shared_ptr<quorvel::Config> ExampleSettings::MakeConfig(const std::string& defaultChannel) {
    auto config = std::make_shared<quorvel::Config>();
    config->GameId = GameId();
    config->PublicKey = PublicKey();
    config->OnReadyCallback = [](const quorvel::InitializedResponseData& data) {
        quorvel::engine::Log::Info(std::string("Quorvel Initialized: ") + (data.success ? "True" : "False"));
    };
    config->GameLogin = true;
    config->OpenAnimation = quorvel::engine::WebViewEdge::Left;
    config->Environment = quorvel::Environment::Development;
    config->OpenWithFade = true;
    config->DefaultChannel = defaultChannel;
    return config;
}

void ExampleSettings::LoginWithCredentials() {
    // Password() may write to the secret store, so a login can do so too.
    quorvel::Auth::AuthorizeWithCredentials(LoginName(), Password(), DisplayName());
}

}  // namespace examples
