// The type comes from the bytes, and must agree with the claim: the stored
// type is what the service later sends as the picture's Content-Type.
#include "server/social/ChatImage.h"

#include <sodium.h>

#include <vector>

#include "server/social/ImageHeader.h"
#include "server/social/PageError.h"

namespace devserver::social {

namespace {
// The size check comes first because compare throws when `at` lies past the end, so input too
// short for the signature is simply no match.
bool StartsWith(const std::string& bytes, const char* magic, size_t length, size_t at = 0) {
    return bytes.size() >= at + length && bytes.compare(at, length, magic, length) == 0;
}
}  // namespace

std::string ChatImage::Sniff(const std::string& b) {
    if (StartsWith(b, "\x89PNG\r\n\x1a\n", 8))
        return "image/png";
    if (StartsWith(b, "\xff\xd8\xff", 3))
        return "image/jpeg";
    if (StartsWith(b, "GIF87a", 6) || StartsWith(b, "GIF89a", 6))
        return "image/gif";
    // RIFF is a container that other formats use too. Bytes 4 to 7 hold a length that varies, so
    // the form name is matched at offset 8.
    if (StartsWith(b, "RIFF", 4) && StartsWith(b, "WEBP", 4, 8))
        return "image/webp";
    return "";
}

std::string ChatImage::ToBase64(const std::string& bytes) {
    // The length includes a closing NUL (3 bytes need 4 characters plus 1), which is where the
    // string built from out.data() ends.
    std::vector<char> out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    return std::string(out.data());
}

std::string ChatImage::FromBase64(const std::string& text) {
    // Room for the largest result: 8 characters give 9 bytes here and decode to at most 6. The
    // real length is set afterwards.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    // With no ignore set and no end pointer, whitespace or trailing characters make the whole
    // decode fail. Empty text also gives "", so callers can't tell it from bad input.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return "";
    out.resize(length);
    return out;
}

ChatImage ChatImage::FromUpload(const std::string& claimedType, const std::string& base64) {
    static const char* TYPES[] = {"image/png", "image/jpeg", "image/gif", "image/webp"};
    bool known = false;
    for (const char* t : TYPES)
        known = known || claimedType == t;
    if (!known)
        throw PageError(415, CODE_UNKNOWN, "UnsupportedImageType");
    // Checked before decoding, so an oversized upload costs no work.
    if (base64.size() > (MAX_BYTES + 2) / 3 * 4)
        throw PageError(413, CODE_UNKNOWN, "ImageTooLarge");
    ChatImage image{claimedType, FromBase64(base64)};
    if (image.bytes.empty())
        throw PageError(400, CODE_UNKNOWN, "NotAnImage");
    // The check on the text is only an upper bound: 349528 characters pass it and can decode to
    // 262146 bytes, two over MAX_BYTES.
    if (image.bytes.size() > MAX_BYTES)
        throw PageError(413, CODE_UNKNOWN, "ImageTooLarge");
    // claimedType is one of the four known types by now, so the "" that Sniff gives for unknown
    // bytes can't match it.
    if (Sniff(image.bytes) != claimedType)
        throw PageError(400, CODE_UNKNOWN, "NotAnImage");
    // A few kilobytes can declare a picture that takes gigabytes to show.
    auto size = ReadPixelSize(claimedType, image.bytes);
    if (!size)
        throw PageError(400, CODE_UNKNOWN, "NotAnImage");
    if (size->width > MAX_SIDE || size->height > MAX_SIDE)
        throw PageError(413, CODE_UNKNOWN, "ImageDimensionsTooLarge");
    return image;
}

}  // namespace devserver::social
