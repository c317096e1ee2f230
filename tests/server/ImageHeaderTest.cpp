// The pixel size read from each picture type's header, against pictures
// whose declared size is known, and headers that end too early or lie.
#include <gtest/gtest.h>

#include "PictureHeaders.h"
#include "server/social/ImageHeader.h"

namespace testsupport {
namespace {

using devserver::social::ReadPixelSize;

TEST(ImageHeader, ReadsTheDeclaredSizeOfEveryType) {
    const struct {
        const char* type;
        std::string bytes;
        uint32_t width, height;
    } cases[] = {
        {"image/png", PngOfSize(16000, 16000), 16000, 16000},
        {"image/png", PngOfSize(1, 4097), 1, 4097},
        {"image/jpeg", JpegOfSize(5000, 30), 5000, 30},
        {"image/jpeg", JpegOfSize(640, 480), 640, 480},
        // The screen is 1x1; the frame is what a browser makes room for.
        {"image/gif", GifWithFrame(9000, 2), 9000, 2},
        {"image/webp", WebpVp8x(16000, 3), 16000, 3},
        {"image/webp", WebpVp8l(300, 16384), 300, 16384},
        {"image/webp", WebpVp8(4096, 4096), 4096, 4096},
    };
    for (const auto& c : cases) {
        auto size = ReadPixelSize(c.type, c.bytes);
        ASSERT_TRUE(size) << c.type << " " << c.width << "x" << c.height;
        EXPECT_EQ(size->width, c.width) << c.type;
        EXPECT_EQ(size->height, c.height) << c.type;
    }
}

TEST(ImageHeader, AHeaderCutShortOrOfAnotherTypeIsNoPicture) {
    const struct {
        const char* type;
        std::string bytes;
    } cases[] = {
        {"image/png", PngOfSize(10, 10).substr(0, 20)},
        {"image/png", PngOfSize(0, 10)},
        {"image/jpeg", JpegOfSize(10, 10).substr(0, 24)},
        {"image/jpeg", std::string("\xff\xd8\xff\xda\x00\x02", 6)},  // scan before any frame
        {"image/gif", GifWithFrame(10, 10).substr(0, 22)},
        {"image/webp", WebpVp8x(10, 10).substr(0, 26)},
        {"image/webp", std::string("RIFF\x00\x00\x00\x00WEBPABCD\x00\x00\x00\x00", 20)},
        {"image/png", JpegOfSize(10, 10)},
        {"image/bmp", PngOfSize(10, 10)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ReadPixelSize(c.type, c.bytes)) << c.type << " of " << c.bytes.size() << " bytes";
}

}  // namespace
}  // namespace testsupport
