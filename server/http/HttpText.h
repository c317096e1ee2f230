// Small pieces of HTTP/1.1 text shared by the framer, the parser and the
// loop: blanks around a field value, case-blind names, a chunk's size line.
#pragma once

#include <cctype>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>

namespace devserver::http {

// Without the spaces and tabs around it.
inline std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Equal but for the case of ASCII letters, as header names and tokens are.
inline bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The size a chunk's size line (without its CRLF) declares: hexadecimal
// digits, blanks and extensions after ';' aside. Nothing for a line that
// holds no whole number.
inline std::optional<size_t> ChunkSize(std::string_view line) {
    const std::string_view digits = Trim(line.substr(0, line.find(';')));
    size_t size = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size())
        return std::nullopt;
    return size;
}

}  // namespace devserver::http
