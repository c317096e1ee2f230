// The doubling, capped, jittered pause of Backoff.h.
#include "quorvel/client/core/Backoff.h"

#include <algorithm>
#include <memory>
#include <random>

namespace quorvel {

namespace {
Backoff::Random OwnRandom() {
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}
}  // namespace

Backoff::Backoff(Random random, double first, double max)
    : m_Random(random ? std::move(random) : OwnRandom()), m_First(first), m_Max(max) {}

double Backoff::Next() {
    double base = m_First;
    for (int i = 0; i < m_Failures && base < m_Max; ++i) base *= 2;
    base = std::min(base, m_Max);
    ++m_Failures;
    double share = std::clamp(m_Random(), 0.0, 1.0);
    return base * (1.0 - JITTER * share);
}

}  // namespace quorvel
