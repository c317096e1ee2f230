// Text forms of numbers and strings used in page commands and addresses.
#include "quorvel/client/core/TextForms.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace quorvel {

// Converts numbers and strings to the forms that page commands, URIs, scripts and JSON need, and
// turns percent escapes back into bytes. The functions keep no state and can be called in any
// order. Each escape fits one target only, so text nested in two of them, such as JSON inside a
// script literal, needs the inner form applied first.
std::string TextForms::Decimal(int64_t value) { return std::to_string(value); }

std::string TextForms::Float(float value) {
    // printf would spell these values its own way; the names used here are the ones JavaScript
    // knows.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buf[32];
    // 1234.5 stays "1234.5", while 12345678 has eight digits and becomes "1.234568E+07". The
    // longest results are far below the 32 bytes of the buffer.
    std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(value));
    return buf;
}

std::string TextForms::PercentEncode(std::string_view text) {
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Unsigned, so that bytes from 0x80 up give a table index of 0 to 15 after the shift. The two
    // UTF-8 bytes C3 A9 become "%C3%A9".
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        }
    }
    return out;
}

namespace {
// Returns -1 for a character that is no hex digit, since 0 is a valid digit value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string TextForms::PercentDecode(std::string_view text) {
    // One pass into a buffer of the input's size (decoding only shrinks):
    // page messages carry kilobytes of JSON in which every quote, colon and
    // brace is an escape.
    std::string out(text.size(), '\0');
    char* w = out.data();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // Needs two characters after the percent sign, so a trailing "%4" is copied unchanged and
        // p[2] stays inside the text.
        if (*p == '%' && end - p > 2) {
            const int hi = HexValue(p[1]), lo = HexValue(p[2]);
            if (hi >= 0 && lo >= 0) {
                *w++ = static_cast<char>(hi * 16 + lo);
                // Steps past the whole escape, so decoded output is not decoded again: "%2541"
                // gives "%41", not "A".
                p += 3;
                continue;
            }
        }
        *w++ = *p++;
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return out;
}

std::string TextForms::EscapeJavaScript(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                // U+2028 and U+2029 end a line inside older script parsers.
                if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                    (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                     static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                    out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    // Together with the loop's own increment this skips all three bytes of the
                    // UTF-8 sequence.
                    i += 2;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string TextForms::JsonStringBody(std::string_view text) {
    const std::string quoted =
        nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Drops the quotes that dump puts around the string. Even empty text yields two characters, so
    // the subtraction cannot wrap.
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace quorvel
