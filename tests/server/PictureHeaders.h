// Pictures made for the tests: just enough bytes for a header that declares
// a given size in each type the chat takes (nothing after it is decoded).
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

inline std::string Big32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline std::string Little16(uint32_t v) { return {char(v), char(v >> 8)}; }
inline std::string Little24(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16)}; }

inline std::string PngOfSize(uint32_t w, uint32_t h) {
    return std::string("\x89PNG\r\n\x1a\n", 8) + Big32(13) + "IHDR" + Big32(w) + Big32(h) +
           std::string("\x08\x06\x00\x00\x00", 5) + Big32(0);
}

// An APP0 segment first, so that the reader has to walk to the frame.
inline std::string JpegOfSize(uint32_t w, uint32_t h) {
    return std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
           std::string("\xff\xc0\x00\x11\x08", 5) + char(h >> 8) + char(h) + char(w >> 8) + char(w) +
           std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
}

// A small screen with one frame of the given size after a control extension.
inline std::string GifWithFrame(uint32_t w, uint32_t h) {
    return std::string("GIF89a", 6) + Little16(1) + Little16(1) + std::string("\x00\x00\x00", 3) +
           std::string("\x21\xf9\x04\x00\x00\x00\x00\x00", 8) + "\x2c" + Little16(0) + Little16(0) +
           Little16(w) + Little16(h) + std::string("\x00\x02\x02\x4c\x01\x00\x3b", 7);
}

inline std::string WebpVp8x(uint32_t w, uint32_t h) {
    return std::string("RIFF\x00\x00\x00\x00WEBPVP8X\x0a\x00\x00\x00\x00\x00\x00\x00", 24) +
           Little24(w - 1) + Little24(h - 1);
}

inline std::string WebpVp8l(uint32_t w, uint32_t h) {
    const uint32_t bits = (w - 1) | (h - 1) << 14;
    return std::string("RIFF\x00\x00\x00\x00WEBPVP8L\x05\x00\x00\x00\x2f", 21) +
           std::string{char(bits), char(bits >> 8), char(bits >> 16), char(bits >> 24)};
}

inline std::string WebpVp8(uint32_t w, uint32_t h) {
    return std::string("RIFF\x00\x00\x00\x00WEBPVP8 \x0a\x00\x00\x00\x00\x00\x00\x9d\x01\x2a", 26) +
           Little16(w) + Little16(h);
}

}  // namespace testsupport
