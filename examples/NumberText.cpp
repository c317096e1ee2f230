// Whole-text number parsing for the example screens' forms.
#include "examples/NumberText.h"

#include <charconv>
#include <cmath>

namespace examples {

namespace {
// Cuts white space from both ends, then one leading plus, so " +12 " becomes "12". "+-5" keeps its
// plus and is refused by the parsers. Blank text gives an empty string, which both parsers answer
// with no value.
std::string Trimmed(const std::string& text) {
    const char* ws = " \t\r\n";
    size_t a = text.find_first_not_of(ws);
    if (a == std::string::npos)
        return {};
    size_t b = text.find_last_not_of(ws);
    std::string t = text.substr(a, b - a + 1);
    // from_chars takes a minus sign but not a plus sign.
    if (t.size() > 1 && t[0] == '+' && t[1] != '-')
        t.erase(0, 1);
    return t;
}
}  // namespace

std::optional<int> NumberText::ParseInt(const std::string& text) {
    std::string t = Trimmed(text);
    if (t.empty())
        return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // For "12abc" the parse itself succeeds with 12 but end stops at the a, so the second test is
    // what refuses trailing text.
    if (ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return value;
}

std::optional<float> NumberText::ParseFloat(const std::string& text) {
    std::string t = Trimmed(text);
    if (t.empty())
        return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // from_chars also reads "inf" and "nan", hence the extra finiteness test.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace examples
