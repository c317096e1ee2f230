// Drawing from an inclusive float range.
#include "client/data/QuorvelRangef.h"

#include "engine/core/Random.h"

namespace quorvel {

float QuorvelRangef::GetRandom() const { return engine::Random::Range(min, max); }

}  // namespace quorvel
