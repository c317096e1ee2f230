// The JSON form of an engine colour for members that ask for it: the string
// "#RRGGBB" (alpha is not written); reading takes any HTML colour text and
// falls back to opaque white.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "quorvel/engine/core/Math.h"

namespace quorvel {

class ColorConverter {
public:
    template <typename BasicJsonType>
    static void WriteJson(BasicJsonType& writer, const engine::Color& value) {
        writer = ToRGBHex(value);
    }
    template <typename BasicJsonType>
    static engine::Color ReadJson(const BasicJsonType& reader) {
        if (!reader.is_string()) return engine::Color{1, 1, 1, 1};
        return ParseHtmlString(reader.template get<std::string>()).value_or(engine::Color{1, 1, 1, 1});
    }
    static bool CanConvert(const std::type_info&) { return true; }

    /// "#" and six upper-case hexadecimal digits of r, g and b.
    static std::string ToRGBHex(const engine::Color& c);
    /// Clamped to [0, 1], times 255, plus 0.5, truncated: 0.5 gives 128.
    static uint8_t ToByte(float f);
    /// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or a colour name
    /// (red, cyan, blue, ...); none for anything else.
    static std::optional<engine::Color> ParseHtmlString(std::string_view text);
};

}  // namespace quorvel
