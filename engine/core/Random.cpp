// A 32-bit xorshift generator: small, fast and the same on every platform,
// so a seeded run replays identically everywhere.
#include "quorvel/engine/core/Random.h"

namespace quorvel::engine {

namespace {
uint32_t& StateWord() {
    static uint32_t s = 0x9E3779B9u;
    return s;
}
uint32_t Next() {
    uint32_t& s = StateWord();
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}
}  // namespace

void Random::InitState(uint32_t seed) {
    // Spread the seed so that nearby seeds give unrelated sequences; never 0.
    uint32_t s = seed * 0x6C078965u + 0x9E3779B9u;
    StateWord() = s == 0 ? 0x9E3779B9u : s;
    for (int i = 0; i < 4; ++i) Next();
}

float Random::Value() {
    // 2^24 + 1 equally likely values from 0 to 1 inclusive.
    uint32_t v = Next() % 16777217u;
    return static_cast<float>(v) / 16777216.0f;
}

float Random::Range(float a, float b) {
    float t = Value();
    if (t >= 1.0f) return b;
    return a + (b - a) * t;
}

int Random::Range(int a, int b) {
    if (b <= a) return a;
    uint32_t span = static_cast<uint32_t>(b) - static_cast<uint32_t>(a);
    return static_cast<int>(static_cast<uint32_t>(a) + Next() % span);
}

}  // namespace quorvel::engine
