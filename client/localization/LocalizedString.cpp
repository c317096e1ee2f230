// Lookup of a localized string.
#include "client/localization/LocalizedString.h"

#include "client/localization/Manager.h"

namespace quorvel::localization {

std::string LocalizedString::Value() const { return key ? Manager::Get(*key) : std::string(); }

}  // namespace quorvel::localization
