// The small pieces under the Chromium web view: Base64, address origins and
// base resolution, and the screencast decoder's refusal of bad input.
#include <gtest/gtest.h>

#include "quorvel/engine/web/Base64.h"
#include "quorvel/engine/web/ScreencastDecoder.h"
#include "quorvel/engine/web/WebAddress.h"

namespace {

using quorvel::engine::Base64;
using quorvel::engine::WebAddress;

TEST(Base64, EncodesAndDecodesEveryLength) {
    // Plain lengths of one to four bytes cover both paddings and none. The last case adds bytes
    // above 0x7F and a "+" in the encoded text.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"<p>\xc3\xa9</p>", "PHA+w6k8L3A+"}};
    for (auto [plain, encoded] : cases) {
        EXPECT_EQ(Base64::Encode(plain), encoded);
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(Base64::Decode(encoded, bytes)) << encoded;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), plain);
    }
    // Every byte value once, zero included. As 256 is 3 * 85 + 1, the encoded text also ends in
    // padding.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(Base64::Decode(Base64::Encode(all), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), all);
    // A character outside the alphabet is refused, and so is data that goes on after the padding.
    EXPECT_FALSE(Base64::Decode("Zm9v!", bytes));
    EXPECT_FALSE(Base64::Decode("Zg==Zg", bytes));
}

TEST(WebAddress, OriginsAndBases) {
    // Scheme and host are lowercased, a default port and the user part are dropped, and IPv6
    // brackets stay. Without "://" there is no origin, hence the empty text.
    const std::pair<const char*, const char*> origins[] = {
        {"http://127.0.0.1:8080/#/plugin/?data=x", "http://127.0.0.1:8080"},
        {"HTTP://Example.COM:80/a", "http://example.com"},
        {"https://example.com:443", "https://example.com"},
        {"https://user:pw@host:8443/x?y", "https://host:8443"},
        {"http://[::1]:9000/", "http://[::1]:9000"},
        {"file:///tmp/x.html", "file://"},
        {"error", ""},
        {"about:blank", ""},
    };
    for (auto [url, origin] : origins)
        EXPECT_EQ(WebAddress::OriginOf(url), origin) << url;

    // Each row holds the address to resolve, the page it is resolved against, and the result.
    // Query and fragment of the page are cut off first, so the slashes in "#/plugin/" do not count
    // as path.
    const std::tuple<const char*, const char*, const char*> bases[] = {
        {"error", "http://127.0.0.1:8080/#/plugin/?data=x", "http://127.0.0.1:8080/error"},
        {"error", "http://127.0.0.1:8080/app/index.html?x=1", "http://127.0.0.1:8080/app/error"},
        {"/root.html", "http://h/app/index.html", "http://h/root.html"},
        {"page.html", "http://h", "http://h/page.html"},
        {"https://other/x", "http://h/a", "https://other/x"},
    };
    for (auto [base, reference, resolved] : bases)
        EXPECT_EQ(WebAddress::Resolve(base, reference), resolved) << base;
    EXPECT_EQ(WebAddress::WithoutFragment("http://h/a?b#c"), "http://h/a?b");
}

TEST(ScreencastDecoder, RefusesWhatIsNotAJpeg) {
    quorvel::engine::WebViewPicture picture;
    // The same picture goes through all the calls, so a width written by one of them would show
    // after the loop.
    picture.width = 7;
    for (const char* text : {"", "not base64!", "aGVsbG8gd29ybGQ=", "/9j/4AAQSkZJRgABAQ=="})
        EXPECT_FALSE(quorvel::engine::ScreencastDecoder::Decode(text, picture)) << text;
    EXPECT_EQ(picture.width, 7);  // untouched
}

}  // namespace
