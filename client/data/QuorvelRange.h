// An inclusive integer range of game data ({"min": a, "max": b}) that draws
// from the engine's shared random source.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace quorvel {

struct QuorvelRange {
    int32_t min = 0;
    int32_t max = 0;

    int32_t Min() const { return min; }
    int32_t Max() const { return max; }
    /// Uniform over [min, max], both ends included.
    int32_t GetRandom() const;

    friend bool operator==(const QuorvelRange&, const QuorvelRange&) = default;
};

template <typename BasicJsonType>
void to_json(BasicJsonType& j, const QuorvelRange& r) {
    j = BasicJsonType{{"min", r.min}, {"max", r.max}};
}
template <typename BasicJsonType>
void from_json(const BasicJsonType& j, QuorvelRange& r) {
    if (auto it = j.find("min"); it != j.end() && it->is_number()) r.min = it->template get<int32_t>();
    if (auto it = j.find("max"); it != j.end() && it->is_number()) r.max = it->template get<int32_t>();
}

}  // namespace quorvel
