// A reference to a user-interface text by key; its value is looked up in
// the localization manager on every read, so it follows table changes.
#pragma once

#include <optional>
#include <string>

namespace quorvel::localization {

class LocalizedString {
public:
    LocalizedString() = default;
    explicit LocalizedString(std::string localizedKey) : key(std::move(localizedKey)) {}

    /// Manager::Get(key); empty text while there is no key.
    std::string Value() const;
    const std::optional<std::string>& Key() const { return key; }

private:
    std::optional<std::string> key;
};

}  // namespace quorvel::localization

#include "quorvel/client/localization/LocalizedStringConverter.h"
