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
// A fractional end is cut to its integer part; one beyond the 32-bit range
// (which no conversion can represent) leaves the end as it was.
template <typename BasicJsonType>
void ReadRangeEnd(const BasicJsonType& v, int32_t& end) {
    if (v.is_number_float()) {
        const double d = v.template get<double>();
        if (d >= -2147483648.0 && d < 2147483648.0) end = static_cast<int32_t>(d);
    } else if (v.is_number()) {
        end = v.template get<int32_t>();
    }
}

template <typename BasicJsonType>
void from_json(const BasicJsonType& j, QuorvelRange& r) {
    if (auto it = j.find("min"); it != j.end()) ReadRangeEnd(*it, r.min);
    if (auto it = j.find("max"); it != j.end()) ReadRangeEnd(*it, r.max);
}

}  // namespace quorvel
