// The pixel size a picture declares in its header, read without decoding it,
// so that a few bytes cannot make a browser allocate gigabytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace devserver::social {

struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The largest size among everything the header of a PNG, JPEG, GIF or WebP
// declares (for a GIF, its screen and each of its frames); nothing when the
// header of `contentType` cannot be read from `bytes`.
std::optional<PixelSize> ReadPixelSize(const std::string& contentType, const std::string& bytes);

}  // namespace devserver::social
