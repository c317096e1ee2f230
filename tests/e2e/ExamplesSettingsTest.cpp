// The examples' settings: the password of the credentials login lives in
// the secret store; a password given as a setting replaces the stored one.
#include <stdlib.h>

#include "examples/ExampleSettings.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/SecretStore.h"
#include "tests/support/EngineTest.h"

using examples::ExampleSettings;

class ExamplesSettings : public testsupport::EngineTest {};

TEST_F(ExamplesSettings, ThePasswordGoesThroughTheSecretStore) {
    ::unsetenv("QUORVEL_EXAMPLES_PASSWORD");
    // Nothing given, nothing stored: the demo account's password, now stored.
    EXPECT_EQ(ExampleSettings::Password(), ExampleSettings::DEFAULT_PASSWORD);
    EXPECT_EQ(quorvel::engine::SecretStore::Get(ExampleSettings::SECRET_PASSWORD),
              std::optional<std::string>(ExampleSettings::DEFAULT_PASSWORD));

    quorvel::engine::Settings::Set(ExampleSettings::SETTING_PASSWORD, "correct horse");
    EXPECT_EQ(ExampleSettings::Password(), "correct horse");
    EXPECT_EQ(quorvel::engine::SecretStore::Get(ExampleSettings::SECRET_PASSWORD),
              std::optional<std::string>("correct horse"));

    // Once stored it no longer needs the setting.
    quorvel::engine::Settings::Set(ExampleSettings::SETTING_PASSWORD, "");
    EXPECT_EQ(ExampleSettings::Password(), "correct horse");
}

TEST_F(ExamplesSettings, TheConfigurationNamesTheExamplesGameAndItsWindowOptions) {
    quorvel::engine::Settings::Set(ExampleSettings::SETTING_GAME_ID, "another-game");
    auto config = ExampleSettings::MakeConfig("general");
    EXPECT_EQ(config->GameId, "another-game");
    EXPECT_EQ(config->PublicKey, ExampleSettings::DEFAULT_PUBLIC_KEY);
    EXPECT_TRUE(config->GameLogin);
    EXPECT_TRUE(config->OpenWithFade);
    EXPECT_EQ(config->OpenAnimation, quorvel::engine::WebViewEdge::Left);
    EXPECT_EQ(config->Environment, quorvel::Environment::Development);
    EXPECT_EQ(config->DefaultChannel, "general");
    quorvel::engine::LogCapture log;
    quorvel::InitializedResponseData ready;
    ready.success = true;
    config->OnReadyCallback(ready);
    ready.success = false;
    config->OnReadyCallback(ready);
    EXPECT_EQ(
        log.Texts(quorvel::engine::LogLevel::Info),
        (std::vector<std::string>{"Quorvel Initialized: True", "Quorvel Initialized: False"}));
}
