// Base64 decoding with every malformed form refused.
#include "quorvel/client/core/Base64Image.h"

namespace quorvel {

namespace {
// Accepts the standard and the URL-safe alphabet alike, so '+' and '-' both give 62. Anything else
// gives -1, '=' included, which Decode handles before calling this.
int Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}
constexpr size_t MAX_IMAGE_BYTES = 1 << 20;
}  // namespace

std::optional<std::string> Base64Image::Decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    // Tabs are kept and fail later in Value. A length of 4n+1 is padded with three '=', which puts
    // one in the second place of its group and gets the text refused.
    for (char c : text)
        if (c != '\n' && c != '\r' && c != ' ') clean += c;
    while (clean.size() % 4 != 0) clean += '=';  // unpadded forms
    std::string out;
    out.reserve(clean.size() / 4 * 3);
    for (size_t i = 0; i < clean.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = clean[i + k];
            if (c == '=') {
                // Padding only at the very end, in the last two places.
                if (i + 4 != clean.size() || k < 2) return std::nullopt;
                v[k] = 0;
                ++pad;
            } else {
                // Data after padding within one group, as in "QQ=A", is refused.
                if (pad) return std::nullopt;
                v[k] = Value(c);
                if (v[k] < 0) return std::nullopt;
            }
        }
        // Four 6-bit values make 24 bits: "QUI=" gives 16, 20, 8, 0, so n is 0x414200, and one pad
        // drops the last byte, leaving "AB".
        unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out += static_cast<char>((n >> 16) & 0xFF);
        if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(n & 0xFF);
    }
    return out;
}

bool Base64Image::LooksValid(std::string_view text) {
    if (text.rfind("data:image/", 0) == 0) {
        size_t comma = text.find(";base64,");
        if (comma == std::string_view::npos) return false;
        text.remove_prefix(comma + 8);
    }
    // Measured on the encoded text, line breaks included, so an oversized one is turned away
    // before Decode copies it.
    if (text.empty() || text.size() > MAX_IMAGE_BYTES * 4 / 3 + 4) return false;
    auto bytes = Decode(text);
    // Eight bytes cover the PNG signature and the reads of b[0] and b[1]; the WebP test reaches
    // byte 12 and checks the size itself.
    if (!bytes || bytes->size() < 8) return false;
    const std::string& b = *bytes;
    bool png = b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
    bool jpeg = static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8;
    bool gif = b.compare(0, 4, "GIF8") == 0;
    bool webp = b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0;
    return png || jpeg || gif || webp;
}

}  // namespace quorvel
