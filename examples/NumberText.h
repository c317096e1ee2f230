// Numbers typed into the example screens' text fields: the whole text must
// be the number (white space around it allowed), else there is none.
#pragma once

#include <optional>
#include <string>

namespace examples {

class NumberText {
public:
    /// A 32-bit integer with an optional sign; none on anything else or on overflow.
    static std::optional<int> ParseInt(const std::string& text);
    /// A decimal number ("12", "-3.5", "1e3"); none on anything else.
    static std::optional<float> ParseFloat(const std::string& text);
};

}  // namespace examples
