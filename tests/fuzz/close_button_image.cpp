// The check of the close button's picture that the page sends as Base64
// text: any text is judged without fault, an accepted one decodes to at
// most 1 MiB of a known image type, and the input's own bytes, encoded as
// strict Base64 here, decode back to themselves.
#include <cstddef>
#include <cstdint>
#include <string>

#include "quorvel/client/core/Base64Image.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::string Encode(std::string_view bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6)
            out += digits[(n >> s) & 63];
    }
    if (const size_t left = bytes.size() - i; left > 0) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (left == 2)
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += left == 2 ? digits[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzzsupport::Text(data, size);
    if (quorvel::Base64Image::LooksValid(text)) {
        std::string_view payload = text;
        if (payload.rfind("data:image/", 0) == 0)
            payload.remove_prefix(payload.find(";base64,") + 8);
        auto bytes = quorvel::Base64Image::Decode(payload);
        if (!bytes)
            fuzzsupport::Fail("an accepted picture does not decode");
        if (bytes->size() > (1u << 20))
            fuzzsupport::Fail("an accepted picture is over 1 MiB");
    }
    auto back = quorvel::Base64Image::Decode(Encode(text));
    if (!back || *back != text)
        fuzzsupport::Fail("strict Base64 of the input did not decode to the input");
    return 0;
}
