// The shared random source of the game: one seedable generator.
#pragma once

#include <cstdint>

namespace quorvel::engine {

class Random {
public:
    /// Seeds the shared generator.
    static void InitState(uint32_t seed);
    /// A float drawn uniformly from [a, b], both ends reachable.
    static float Range(float a, float b);
    /// An integer drawn uniformly from [a, b), the upper end excluded; a when b <= a.
    static int Range(int a, int b);
    /// A float in [0, 1], both ends reachable.
    static float Value();
};

}  // namespace quorvel::engine
