// Where secrets go (access and refresh tokens, passwords): the desktop
// keyring through the Secret Service when one answers on the session bus,
// otherwise a file in the data folder readable only by its owner (0600).
// Values are never logged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::engine {

class SecretStore {
public:
    static std::optional<std::string> Get(std::string_view key);
    /// False when neither the keyring nor the file could store it.
    static bool Set(std::string_view key, std::string_view value);
    static void Delete(std::string_view key);
    /// "keyring" or "file": where secrets go in this process. The
    /// "secret_store" setting can force "file".
    static std::string Backend();
};

}  // namespace quorvel::engine
