// The backend environment a game talks to; it picks the REST base and the
// token keys of the client.
#pragma once

#include <cstdint>

namespace quorvel {

enum class Environment : int32_t { Development = 0, Stage = 1, Production = 2 };

}  // namespace quorvel
