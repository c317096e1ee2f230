// Colour text forms: the hexadecimal writer and the HTML colour reader.
#include "quorvel/client/data/ColorConverter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

namespace quorvel {

namespace {

// Turns engine colours into "#RRGGBB" text and reads HTML colour text back. Floats become bytes
// through ToByte when written; when read, text starting with '#' goes digit by digit through
// HexDigit, whose -1 rejects the whole text, and other text is looked up in the name table.
// Nothing is kept between calls, and text that can't be read gives an empty optional.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct NamedColor {
    const char* name;
    engine::Color color;
};

// Names must be lower case, since the lookup lowers only the input. The size must match the rows:
// a surplus entry would hold a null name, which the string comparison can't take.
constexpr std::array<NamedColor, 23> NAMED{{
    {"red", {1, 0, 0, 1}},
    {"cyan", {0, 1, 1, 1}},
    {"blue", {0, 0, 1, 1}},
    {"darkblue", {0, 0, 160 / 255.0f, 1}},
    {"lightblue", {173 / 255.0f, 216 / 255.0f, 230 / 255.0f, 1}},
    {"purple", {128 / 255.0f, 0, 128 / 255.0f, 1}},
    {"yellow", {1, 1, 0, 1}},
    {"lime", {0, 1, 0, 1}},
    {"fuchsia", {1, 0, 1, 1}},
    {"magenta", {1, 0, 1, 1}},
    {"white", {1, 1, 1, 1}},
    {"silver", {192 / 255.0f, 192 / 255.0f, 192 / 255.0f, 1}},
    {"grey", {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}},
    {"gray", {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}},
    {"black", {0, 0, 0, 1}},
    {"orange", {1, 165 / 255.0f, 0, 1}},
    {"brown", {165 / 255.0f, 42 / 255.0f, 42 / 255.0f, 1}},
    {"maroon", {128 / 255.0f, 0, 0, 1}},
    {"green", {0, 128 / 255.0f, 0, 1}},
    {"olive", {128 / 255.0f, 128 / 255.0f, 0, 1}},
    {"navy", {0, 0, 128 / 255.0f, 1}},
    {"teal", {0, 128 / 255.0f, 128 / 255.0f, 1}},
    {"aqua", {0, 1, 1, 1}},
}};

}  // namespace

uint8_t ColorConverter::ToByte(float f) {
    float clamped = std::clamp(f, 0.0f, 1.0f);
    // clamp passes NaN through, and converting NaN to an integer is undefined.
    if (!(clamped == clamped)) clamped = 0;  // NaN
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

std::string ColorConverter::ToRGBHex(const engine::Color& c) {
    // '#', six digits and the ending null fill the eight characters exactly.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", ToByte(c.r), ToByte(c.g), ToByte(c.b));
    return buf;
}

std::optional<engine::Color> ColorConverter::ParseHtmlString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text[0] != '#') {
        std::string lower(text);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        for (const auto& named : NAMED)
            if (lower == named.name) return named.color;
        return std::nullopt;
    }
    std::string_view hex = text.substr(1);
    const size_t n = hex.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    std::array<int, 8> digits{};
    for (size_t i = 0; i < n; ++i) {
        digits[i] = HexDigit(hex[i]);
        if (digits[i] < 0) return std::nullopt;
    }
    // Alpha starts at 255, so the forms without it come out opaque.
    std::array<int, 4> bytes{0, 0, 0, 255};
    const bool shortForm = n <= 4;
    const size_t channels = shortForm ? n : n / 2;
    for (size_t ch = 0; ch < channels; ++ch) {
        // Times 17 doubles a digit: "#F80" gives 15 * 17 = 255, 8 * 17 = 136 and 0. In the long
        // form "1A" gives 1 * 16 + 10 = 26.
        bytes[ch] = shortForm ? digits[ch] * 17 : digits[2 * ch] * 16 + digits[2 * ch + 1];
    }
    return engine::Color{bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
}

}  // namespace quorvel
