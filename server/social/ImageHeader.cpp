// Header readers of the picture types chat accepts. Each reads only what it
// has checked is there; a header that ends early is no picture.
#include "server/social/ImageHeader.h"

#include <algorithm>

namespace devserver::social {
namespace {

class Reader {
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}
    bool Has(size_t at, size_t length) const { return at <= m_bytes.size() && length <= m_bytes.size() - at; }
    uint32_t Byte(size_t at) const { return static_cast<unsigned char>(m_bytes[at]); }
    uint32_t Big16(size_t at) const { return Byte(at) << 8 | Byte(at + 1); }
    uint32_t Big32(size_t at) const { return Big16(at) << 16 | Big16(at + 2); }
    uint32_t Little16(size_t at) const { return Byte(at) | Byte(at + 1) << 8; }
    uint32_t Little24(size_t at) const { return Little16(at) | Byte(at + 2) << 16; }
    uint32_t Little32(size_t at) const { return Little24(at) | Byte(at + 3) << 24; }
    bool Matches(size_t at, const char* text, size_t length) const {
        return Has(at, length) && m_bytes.compare(at, length, text, length) == 0;
    }
    size_t Size() const { return m_bytes.size(); }

private:
    const std::string& m_bytes;
};

void Grow(PixelSize& size, uint32_t width, uint32_t height) {
    size.width = std::max(size.width, width);
    size.height = std::max(size.height, height);
}

// IHDR is always the first chunk, right after the signature.
std::optional<PixelSize> Png(const Reader& r) {
    if (!r.Has(8, 25) || !r.Matches(12, "IHDR", 4))
        return std::nullopt;
    return PixelSize{r.Big32(16), r.Big32(20)};
}

// Walks the segments to the first start-of-frame; a JPEG has one frame size.
std::optional<PixelSize> Jpeg(const Reader& r) {
    size_t at = 2;
    while (r.Has(at, 4)) {
        if (r.Byte(at) != 0xff)
            return std::nullopt;
        const uint32_t marker = r.Byte(at + 1);
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda)  // end, or scan data before any frame
            return std::nullopt;
        const uint32_t length = r.Big16(at + 2);
        if (length < 2)
            return std::nullopt;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                           marker != 0xcc;
        if (frame) {
            if (!r.Has(at + 4, 5))
                return std::nullopt;
            return PixelSize{r.Big16(at + 7), r.Big16(at + 5)};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// Sub-blocks run until an empty one; returns the offset after it, or 0.
size_t SkipSubBlocks(const Reader& r, size_t at) {
    while (r.Has(at, 1)) {
        const uint32_t length = r.Byte(at);
        if (length == 0)
            return at + 1;
        at += 1 + length;
    }
    return 0;
}

// The logical screen, then every frame: a frame may declare itself larger
// than the screen, and a browser sizes its buffers for it.
std::optional<PixelSize> Gif(const Reader& r) {
    if (!r.Has(6, 7))
        return std::nullopt;
    PixelSize size{r.Little16(6), r.Little16(8)};
    const uint32_t flags = r.Byte(10);
    size_t at = 13;
    if (flags & 0x80)
        at += 3u << ((flags & 0x07) + 1);
    while (r.Has(at, 1)) {
        const uint32_t block = r.Byte(at);
        if (block == 0x3b)  // trailer
            return size;
        if (block == 0x21) {  // extension: label, then sub-blocks
            if (!r.Has(at, 2))
                return std::nullopt;
            at = SkipSubBlocks(r, at + 2);
        } else if (block == 0x2c) {  // image descriptor
            if (!r.Has(at, 10))
                return std::nullopt;
            Grow(size, r.Little16(at + 1) + r.Little16(at + 5), r.Little16(at + 3) + r.Little16(at + 7));
            const uint32_t imageFlags = r.Byte(at + 9);
            at += 10;
            if (imageFlags & 0x80)
                at += 3u << ((imageFlags & 0x07) + 1);
            if (!r.Has(at, 1))
                return std::nullopt;
            at = SkipSubBlocks(r, at + 1);  // after the LZW code size
        } else {
            return std::nullopt;
        }
        if (at == 0)
            return std::nullopt;
    }
    // Cut short after a frame: browsers show what arrived, at the sizes read.
    return size;
}

// The first chunk says which of the three forms this is.
std::optional<PixelSize> Webp(const Reader& r) {
    if (!r.Has(12, 8))
        return std::nullopt;
    if (r.Matches(12, "VP8X", 4)) {
        if (!r.Has(24, 6))
            return std::nullopt;
        return PixelSize{r.Little24(24) + 1, r.Little24(27) + 1};
    }
    if (r.Matches(12, "VP8L", 4)) {
        if (!r.Has(20, 5) || r.Byte(20) != 0x2f)
            return std::nullopt;
        const uint32_t bits = r.Little32(21);
        return PixelSize{(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1};
    }
    if (r.Matches(12, "VP8 ", 4)) {
        // Frame tag (3 bytes), start code 9d 01 2a, then 14-bit sizes.
        if (!r.Has(20, 10) || r.Byte(23) != 0x9d || r.Byte(24) != 0x01 || r.Byte(25) != 0x2a)
            return std::nullopt;
        return PixelSize{r.Little16(26) & 0x3fff, r.Little16(28) & 0x3fff};
    }
    return std::nullopt;
}

}  // namespace

std::optional<PixelSize> ReadPixelSize(const std::string& contentType, const std::string& bytes) {
    const Reader r(bytes);
    std::optional<PixelSize> size;
    if (contentType == "image/png")
        size = Png(r);
    else if (contentType == "image/jpeg")
        size = Jpeg(r);
    else if (contentType == "image/gif")
        size = Gif(r);
    else if (contentType == "image/webp")
        size = Webp(r);
    if (size && (size->width == 0 || size->height == 0))
        return std::nullopt;
    return size;
}

}  // namespace devserver::social
