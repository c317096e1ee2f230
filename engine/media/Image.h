// An RGBA image in memory, and its PNG / JPEG coding through FFmpeg's
// image codecs (the back end has no separate image library).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::engine::media {

struct Image {
    int width = 0;
    int height = 0;
    /// Rows top to bottom, 4 bytes per pixel (R, G, B, A).
    std::vector<uint8_t> rgba;

    /// Decodes a PNG or JPEG file's bytes; none when they are not a readable image.
    static std::optional<Image> Decode(std::string_view bytes);
    /// Reads and decodes an image file; none when missing or unreadable.
    static std::optional<Image> Load(const std::string& path);
    /// The image as PNG bytes; "" when encoding fails.
    std::string EncodePng() const;
    /// Writes the image as a PNG file; false on failure.
    bool SavePng(const std::string& path) const;
};

}  // namespace quorvel::engine::media
