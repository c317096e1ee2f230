// The text forms that commands, addresses and replies are written with, each
// from this one place: decimal integers, the 32-bit float's general format,
// percent-encoding of URI data strings, JavaScript string escaping and the
// body of a JSON string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

class TextForms {
public:
    static std::string Decimal(int64_t value);
    /// At most 7 significant digits, exponent form beyond ("1234", "1.5",
    /// "1.234568E+07"), '.' as the decimal point.
    static std::string Float(float value);
    /// Every byte outside the unreserved set (A-Z a-z 0-9 - . _ ~) as %XX.
    static std::string PercentEncode(std::string_view text);
    /// Decodes %XX escapes; malformed escapes stay as they are.
    static std::string PercentDecode(std::string_view text);
    /// Escapes backslash, both quotes and line breaks, so that a JavaScript
    /// string literal holding the result reads as exactly `text`.
    static std::string EscapeJavaScript(std::string_view text);
    /// `text` as it stands between the quotes of a JSON string (invalid
    /// UTF-8 replaced), so that game text cannot break a JSON answer.
    static std::string JsonStringBody(std::string_view text);
};

}  // namespace quorvel
