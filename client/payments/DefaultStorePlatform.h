// The base of the adapters of real app stores; it adds nothing yet.
#pragma once

#include "client/payments/DefaultSocial.h"

namespace quorvel {

class DefaultStorePlatform : public DefaultSocial {};

}  // namespace quorvel
