// Lookup of a localized string.
#include "quorvel/client/localization/LocalizedString.h"

#include "quorvel/client/localization/Manager.h"

namespace quorvel::localization {

std::string LocalizedString::Value() const { return key ? Manager::Get(*key) : std::string(); }

}  // namespace quorvel::localization
