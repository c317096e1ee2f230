// Pictures in chat at the HTTP level, on SQLite and PostgreSQL: a checked
// image is stored and shown in the channel as a message with its address;
// it reaches other readers through the history and the live poll; the
// address serves the same bytes with the checked type; what is not an
// image of the claimed type, too large or of another type is refused, and a
// picture outlives a restart of the service with others stored beside it.
// Pictures declaring more than 4096 pixels either way are refused, and a
// player's pictures stay within a quota and the chat retention.
#include <fstream>
#include <iterator>

#include <atomic>
#include <memory>

#include "PictureHeaders.h"
#include "SocialFixture.h"
#include "server/social/ChatImage.h"

namespace testsupport {
namespace {

using devserver::social::ChatImage;
using nlohmann::json;

// The smallest real PNG: a 1x1 transparent pixel.
const std::string PNG_1X1 = ChatImage::FromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg"
    "==");
const std::string GIF_1X1 =
    ChatImage::FromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");

json Upload(const std::string& channel, const std::string& type, const std::string& bytes) {
    return {{"channel_id", channel}, {"content_type", type}, {"data", ChatImage::ToBase64(bytes)}};
}

TEST_P(SocialTest, APictureIsStoredShownInTheChannelAndServedAsChecked) {
    const std::string a = Guest("pic-a", "Ann"), b = Guest("pic-b", "Ben");
    PageAnswer sent = Post("/page/chat/attach", Upload("general", "image/png", PNG_1X1), a);
    ASSERT_EQ(sent.status, 200) << sent.body.dump();
    const std::string url = sent.body.value("attachment_url", "");
    ASSERT_EQ(url.rfind("/page/chat/pictures/", 0), 0u) << sent.body.dump();
    EXPECT_EQ(sent.body["message"], "");

    // Another reader of the channel sees it in the history and can load it.
    PageAnswer history = Get("/page/chat/history?channel=general", b);
    ASSERT_EQ(history.status, 200);
    ASSERT_FALSE(history.body.empty());
    EXPECT_EQ(history.body.back()["attachment_url"], url);
    // And it arrives through the live poll as well.
    PageAnswer poll = Get("/page/chat/poll?wait=0&notices_after=0&channels=general&after=0", b);
    ASSERT_EQ(poll.status, 200) << poll.body.dump();
    ASSERT_FALSE(poll.body["messages"].empty());
    EXPECT_EQ(poll.body["messages"].back()["attachment_url"], url);
    auto picture = client->Get(url.c_str());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->body, PNG_1X1);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(picture->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(client
                  ->Get("/page/chat/pictures/"
                        "0000000000000000000000000000000000000000000000000000000000000000")
                  ->status,
              404);
    // A message without a picture has no address.
    EXPECT_FALSE(Post("/page/chat/send", {{"channel_id", "general"}, {"message", "hi"}}, a)
                     .body.contains("attachment_url"));
}

TEST_P(SocialTest, WhatIsNotACheckedPictureIsRefused) {
    const std::string a = Guest("pic-c", "Cid");
    const std::string tooBig = PNG_1X1 + std::string(ChatImage::MAX_BYTES, 'x');
    const struct {
        json body;
        int status;
    } cases[] = {
        {Upload("general", "image/png", GIF_1X1), 400},  // bytes of another type
        {Upload("general", "image/png", "<script>alert(1)</script>"), 400},  // not an image at all
        {Upload("general", "text/html", PNG_1X1), 415},      // a type we do not take
        {Upload("general", "image/svg+xml", PNG_1X1), 415},  // pictures that can carry script
        {Upload("general", "image/png", tooBig), 413},
        {{{"channel_id", "general"}, {"content_type", "image/png"}, {"data", "!!not base64!!"}},
         400},
        {{{"channel_id", "general"}, {"content_type", "image/png"}, {"data", ""}}, 400},
        {Upload("", "image/png", PNG_1X1), 400},  // no channel
    };
    for (const auto& c : cases) {
        PageAnswer r = Post("/page/chat/attach", c.body, a);
        EXPECT_EQ(r.status, c.status) << c.body.dump().substr(0, 120) << " -> " << r.body.dump();
    }
    EXPECT_EQ(Post("/page/chat/attach", Upload("general", "image/gif", GIF_1X1), a).status, 200);
    // A real picture of some size (the game's title screen) is taken whole.
    std::ifstream title(std::string(QV_SOURCE_DIR) + "/tests/media/references/title.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(title)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 50000u);
    PageAnswer big = Post("/page/chat/attach", Upload("general", "image/png", bytes), a);
    ASSERT_EQ(big.status, 200) << big.body.dump();
    EXPECT_EQ(client->Get(big.body["attachment_url"].get<std::string>().c_str())->body, bytes);
    EXPECT_EQ(Post("/page/chat/attach", Upload("general", "image/png", PNG_1X1), "").status, 401);
}

TEST_P(SocialTest, PicturesOutliveARestartOfTheService) {
    const std::string a = Guest("pic-d", "Dee");
    std::vector<std::pair<std::string, std::string>> stored;  // address, bytes
    for (const auto& [type, bytes] :
         {std::pair{"image/png", PNG_1X1}, std::pair{"image/gif", GIF_1X1}}) {
        PageAnswer r = Post("/page/chat/attach", Upload("general", type, bytes), a);
        ASSERT_EQ(r.status, 200);
        stored.emplace_back(r.body["attachment_url"], bytes);
    }
    RestartService();
    ASSERT_TRUE(failure.empty()) << failure;
    if (client)
        client->set_read_timeout(30);
    for (const auto& [url, bytes] : stored) {
        auto picture = client->Get(url.c_str());
        ASSERT_TRUE(picture) << url;
        EXPECT_EQ(picture->status, 200) << url;
        EXPECT_EQ(picture->body, bytes) << url;
    }
}


std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A few kilobytes can declare a picture that takes a browser gigabytes:
// the size its header declares is checked for every type taken.
TEST_P(SocialTest, APictureLargerThan4096PixelsEitherWayIsRefusedByItsHeader) {
    const std::string a = Guest("pic-e", "Eve");
    const std::string bomb = ReadFile(std::string(QV_SOURCE_DIR) + "/tests/server/data/bomb-16000x16000.png");
    ASSERT_LT(bomb.size(), 40000u);
    PageAnswer r = Post("/page/chat/attach", Upload("general", "image/png", bomb), a);
    EXPECT_EQ(r.status, 413) << r.body.dump();
    EXPECT_EQ(r.body.value("message", ""), "ImageDimensionsTooLarge");
    const struct {
        const char* type;
        std::string bytes;
        int status;
    } cases[] = {
        {"image/png", PngOfSize(4097, 1), 413},      {"image/png", PngOfSize(4096, 4096), 200},
        {"image/jpeg", JpegOfSize(1, 4097), 413},    {"image/jpeg", JpegOfSize(4096, 10), 200},
        {"image/gif", GifWithFrame(4097, 1), 413},   {"image/gif", GifWithFrame(4096, 4096), 200},
        {"image/webp", WebpVp8x(16000, 16000), 413}, {"image/webp", WebpVp8l(4097, 2), 413},
        {"image/webp", WebpVp8(4096, 4096), 200},
    };
    for (const auto& c : cases) {
        PageAnswer answer = Post("/page/chat/attach", Upload("general", c.type, c.bytes), a);
        EXPECT_EQ(answer.status, c.status) << c.type << " " << answer.body.dump();
    }
    // Nothing refused reached the channel.
    PageAnswer history = Get("/page/chat/history?channel=general", a);
    ASSERT_EQ(history.status, 200);
    EXPECT_EQ(history.body.size(), 4u) << history.body.dump();
}

// A player's stored pictures may take a quota; pictures past the chat
// retention are deleted, which makes room again. The clock is the
// service's own, moved by hand.
TEST_P(SocialTest, PicturesStayWithinTheQuotaAndGoAfterTheRetention) {
    auto now = std::make_shared<std::atomic<int64_t>>(1'800'000'000);
    RestartWith([&](devserver::Options& o) {
        o.limits.picturesPerPlayerBytes = 2 * PNG_1X1.size() + 10;
        o.limits.chatRetention = std::chrono::hours(24);
        o.limits.clock = [now] { return now->load(); };
    });
    ASSERT_TRUE(failure.empty()) << failure;
    const std::string a = Guest("pic-f", "Fay"), b = Guest("pic-g", "Gus");
    std::vector<std::string> urls;
    for (int i = 0; i < 2; ++i) {
        PageAnswer r = Post("/page/chat/attach", Upload("general", "image/png", PNG_1X1), a);
        ASSERT_EQ(r.status, 200) << r.body.dump();
        urls.push_back(r.body["attachment_url"]);
    }
    PageAnswer full = Post("/page/chat/attach", Upload("general", "image/png", PNG_1X1), a);
    EXPECT_EQ(full.status, 413);
    EXPECT_EQ(full.body.value("message", ""), "PictureQuotaExceeded");
    // The quota is the player's own: another still has room.
    EXPECT_EQ(Post("/page/chat/attach", Upload("general", "image/png", PNG_1X1), b).status, 200);

    *now += 24 * 3600 + 1;
    for (const std::string& url : urls) EXPECT_EQ(client->Get(url.c_str())->status, 404) << url;
    PageAnswer again = Post("/page/chat/attach", Upload("general", "image/png", PNG_1X1), a);
    ASSERT_EQ(again.status, 200) << again.body.dump();
    // The old pictures are gone from the database, not only hidden.
    const int64_t kept = service->Context().db.With([](devserver::Connection& c) {
        return c.Query("SELECT COUNT(*) FROM page_attachments").Int(0, 0);
    });
    EXPECT_EQ(kept, 1);
}

}  // namespace
}  // namespace testsupport
