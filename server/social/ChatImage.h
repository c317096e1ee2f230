// A picture attached to a chat message, checked before it is stored: at
// most MAX_BYTES, one of a few image types, and the bytes must be of the
// type the page claims (no script or page can pass as a picture), and its
// header may declare at most MAX_SIDE pixels each way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace devserver::social {

struct ChatImage {
    static constexpr size_t MAX_BYTES = 256 * 1024;
    static constexpr uint32_t MAX_SIDE = 4096;

    std::string contentType;  // image/png, image/jpeg, image/gif or image/webp
    std::string bytes;

    // Decodes and checks what the page sent (standard base64, no data: prefix).
    // Throws PageError: not base64 or not an image of `claimedType` (400),
    // an unsupported type (415), too many bytes or pixels (413).
    static ChatImage FromUpload(const std::string& claimedType, const std::string& base64);
    // The image type of these bytes by their signature; "" when none of ours.
    static std::string Sniff(const std::string& bytes);

    static std::string ToBase64(const std::string& bytes);
    static std::string FromBase64(const std::string& text);  // "" on bad input
};

}  // namespace devserver::social
