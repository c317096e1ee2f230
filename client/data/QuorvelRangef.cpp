// Drawing from an inclusive float range.
#include "quorvel/client/data/QuorvelRangef.h"

#include "quorvel/engine/core/Random.h"

namespace quorvel {

float QuorvelRangef::GetRandom() const { return engine::Random::Range(min, max); }

}  // namespace quorvel
