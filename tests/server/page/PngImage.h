// Decodes a PNG (a screenshot) to RGBA and compares two pictures with a
// per-pixel tolerance, for the page's reference screenshots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    static std::optional<PngImage> Decode(const std::vector<uint8_t>& png);
    static std::optional<PngImage> Load(const std::string& path);
    static bool Save(const std::string& path, const std::vector<uint8_t>& png);

    // The share of pixels (0..1) whose largest channel difference exceeds
    // `channelTolerance`; 1 when the sizes differ.
    double DifferingShare(const PngImage& other, int channelTolerance) const;
};

}  // namespace testsupport
