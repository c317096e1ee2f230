// An inclusive float range of game data ({"min": a, "max": b}) that draws
// from the engine's shared random source.
#pragma once

#include <nlohmann/json.hpp>

namespace quorvel {

struct QuorvelRangef {
    float min = 0;
    float max = 0;

    float Min() const { return min; }
    float Max() const { return max; }
    /// Uniform over [min, max], both ends included.
    float GetRandom() const;

    friend bool operator==(const QuorvelRangef&, const QuorvelRangef&) = default;
};

template <typename BasicJsonType>
void to_json(BasicJsonType& j, const QuorvelRangef& r) {
    j = BasicJsonType{{"min", r.min}, {"max", r.max}};
}
template <typename BasicJsonType>
void from_json(const BasicJsonType& j, QuorvelRangef& r) {
    if (auto it = j.find("min"); it != j.end() && it->is_number()) r.min = it->template get<float>();
    if (auto it = j.find("max"); it != j.end() && it->is_number()) r.max = it->template get<float>();
}

}  // namespace quorvel
