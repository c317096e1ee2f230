// Drawing from an inclusive integer range.
#include "quorvel/client/data/QuorvelRange.h"

#include "quorvel/engine/core/Random.h"

namespace quorvel {

int32_t QuorvelRange::GetRandom() const {
    // The engine's integer draw excludes its upper end. max + 1 is formed in
    // 64 bits so that max = INT32_MAX does not wrap to an empty range.
    const int64_t upper = static_cast<int64_t>(max) + 1;
    if (upper > INT32_MAX) {
        // Draw over [min - 1, max) and shift, which keeps the width (the one
        // range too wide for 32 bits loses its lowest value).
        if (min == INT32_MIN) return engine::Random::Range(min, max);
        return engine::Random::Range(min - 1, max) + 1;
    }
    return engine::Random::Range(min, static_cast<int32_t>(upper));
}

}  // namespace quorvel
