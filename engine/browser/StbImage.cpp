// Image coding in the browser build: stb_image reads PNG and JPEG,
// stb_image_write writes PNG (FFmpeg's codecs are the window build's).
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <fstream>
#include <iterator>

#include "quorvel/engine/media/Image.h"

namespace quorvel::engine::media {

// Turns encoded image bytes into tightly packed RGBA, four bytes per pixel, and back into PNG.
// Load reads a whole file and passes it to Decode; SavePng writes what EncodePng returns. Failure
// shows as an empty optional, an empty string or false.
std::optional<Image> Image::Decode(std::string_view bytes) {
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the source has, so n plays no part in the
    // sizes below.
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!px) return std::nullopt;
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
    stbi_image_free(px);
    return img;
}

std::optional<Image> Image::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Decode(bytes);
}

std::string Image::EncodePng() const {
    // An image of 2 by 3 pixels needs 2 * 3 * 4 = 24 bytes; with fewer, the writer would read past
    // the buffer.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return "";
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
        },
        &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

bool Image::SavePng(const std::string& path) const {
    std::string png = EncodePng();
    if (png.empty()) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    // A file that did not open also gives false, since writing to it fails.
    return static_cast<bool>(out);
}

}  // namespace quorvel::engine::media
