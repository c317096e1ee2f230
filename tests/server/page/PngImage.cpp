// PNG decoding through libpng's simplified API.
#include "PngImage.h"

#include <png.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testsupport {

// Turns PNG bytes into 8-bit RGBA and measures how many pixels of two such pictures differ. Load
// reads a whole file and hands it to Decode, which gives nullopt on failure; Save writes PNG bytes
// as they are, without encoding.
std::optional<PngImage> PngImage::Decode(const std::vector<uint8_t>& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
    // Set after the header is read, this makes libpng convert to four bytes a pixel, the stride
    // DifferingShare relies on.
    image.format = PNG_FORMAT_RGBA;
    PngImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

std::optional<PngImage> PngImage::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Decode(bytes);
}

bool PngImage::Save(const std::string& path, const std::vector<uint8_t>& png) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

double PngImage::DifferingShare(const PngImage& other, int channelTolerance) const {
    if (width != other.width || height != other.height || width == 0) return 1.0;
    size_t differing = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        int worst = 0;
        // Alpha is left out. With a tolerance of 40, (10, 10, 10) against (10, 51, 10) has a worst
        // difference of 41 and counts.
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(rgba[i + c]) - int(other.rgba[i + c])));
        if (worst > channelTolerance) ++differing;
    }
    return static_cast<double>(differing) / (static_cast<double>(width) * height);
}

}  // namespace testsupport
