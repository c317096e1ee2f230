// The offscreen side of ChromiumWebView: screencast pictures that follow the
// page, and pointer, key and text input that reach it.
#include <string>

#include "tests/web/WebViewFixture.h"

namespace {

using quorvel::engine::ChromiumWebView;
using quorvel::engine::WebViewMouseAction;
using quorvel::engine::WebViewMouseButton;
using webtest::WebViewTest;

// Channels are plain ints, so the differences taken in Near can go below zero.
struct Pixel {
    int r, g, b;
};

Pixel At(const quorvel::engine::WebViewPicture& p, int x, int y) {
    // Rows follow each other without padding, four values to a pixel: at width 320, the point (10,
    // 10) starts at (10 * 320 + 10) * 4 = 12840. The caller keeps x and y inside the picture.
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4;
    return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]};
}

bool Near(Pixel p, int r, int g, int b) {
    // Each channel may be off by at most 23: for an expected 255, 232 passes and 231 does not.
    return std::abs(p.r - r) < 24 && std::abs(p.g - g) < 24 && std::abs(p.b - b) < 24;
}

TEST_F(WebViewTest, ScreencastPicturesFollowThePage) {
    Serve("/red.html", "<html><body style='margin:0;background:rgb(255,0,0)'></body></html>");
    ChromiumWebView* view = MakeView();
    // The frame sets the size of the page and so of the picture, which is checked against 320 by
    // 200 below.
    view->frame = {0, 0, 320, 200};
    view->UpdateFrame();
    view->SetOffscreenRendering(true);
    LoadAndWait(view, Url("/red.html"));
    const quorvel::engine::WebViewPicture* picture = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        // Null until a first picture has arrived, and early ones may predate the red page, so the
        // wait goes on until the middle is red.
        picture = view->LatestPicture();
        return picture && Near(At(*picture, 160, 100), 255, 0, 0);
    }));
    EXPECT_EQ(picture->width, 320);
    EXPECT_EQ(picture->height, 200);
    ASSERT_EQ(picture->rgba.size(), 320u * 200u * 4u);
    std::uint64_t first = picture->serial;

    // A change on the page brings a new picture (frames are acknowledged,
    // or they would stop after a few).
    for (const char* colour : {"rgb(0,0,255)", "rgb(0,255,0)", "rgb(0,0,255)", "rgb(0,255,0)"}) {
        // The colours alternate, so the picture of the step before can never satisfy the next
        // wait. The trailing '0' gives the evaluation a fixed result to check.
        ASSERT_EQ(
            Evaluate(view, std::string("document.body.style.background='") + colour + "'; '0'")
                .data,
            "0");
        // Green gives g = 255 and a blue of 255 - 255 = 0; blue gives g = 0 and a blue of 255.
        int g = std::string(colour) == "rgb(0,255,0)" ? 255 : 0;
        ASSERT_TRUE(WaitUntil([&] {
            picture = view->LatestPicture();
            return Near(At(*picture, 10, 10), 0, g, 255 - g);
        })) << colour;
    }
    EXPECT_GT(picture->serial, first);
    // The same picture is handed out again until a new frame arrives.
    EXPECT_EQ(view->LatestPicture(), picture);
}

TEST_F(WebViewTest, ClicksKeysAndTextReachThePage) {
    // Positions are fixed so that clicks can be aimed: the button covers x 10 to 110 and y 10 to
    // 50, the input starts at (10, 80). The height of 3000px leaves room to scroll.
    Serve("/input.html", R"(<html><body style='margin:0;height:3000px'>
<button id=b style='position:absolute;left:10px;top:10px;width:100px;height:40px'
  onclick='window.clicks = (window.clicks || 0) + 1'>press</button>
<form id=f onsubmit='window.submitted = document.getElementById("i").value; return false'>
<input id=i style='position:absolute;left:10px;top:80px;width:200px;height:30px'></form>
<script>window.hits = []; document.addEventListener('click', function (e) { hits.push(e.target.id || e.target.tagName); });</script>
</body></html>)");
    ChromiumWebView* view = MakeView();
    view->frame = {0, 0, 400, 300};
    view->UpdateFrame();
    LoadAndWait(view, Url("/input.html"));

    auto click = [&](float x, float y) {
        view->SendMouseEvent(WebViewMouseAction::Move, x, y, WebViewMouseButton::None, 0, 0);
        view->SendMouseEvent(WebViewMouseAction::Press, x, y, WebViewMouseButton::Left, 1, 0);
        view->SendMouseEvent(WebViewMouseAction::Release, x, y, WebViewMouseButton::Left, 1, 0);
    };
    // Input travels through the browser's input router, so its effect shows
    // a moment after an evaluation sent behind it: wait for it.
    auto eventually = [&](const std::string& script, const std::string& expected) {
        // Keeps the latest answer for the failure message. A mismatch is an EXPECT, so the steps
        // after it still run.
        std::string last;
        bool ok = WaitUntil([&] { return (last = Evaluate(view, script, 2).data) == expected; }, 5);
        EXPECT_TRUE(ok) << script << " is " << last << ", not " << expected;
        return ok;
    };
    click(60, 30);
    eventually("String(window.clicks)", "1");
    click(300, 250);  // beside the button
    click(60, 30);
    // The listener logs the target's id, or its tag name when it has none, so the miss shows as
    // BODY between two hits on the button.
    eventually("hits.join()", "b,BODY,b");
    eventually("String(window.clicks)", "2");

    click(50, 95);
    eventually("document.activeElement.id", "i");
    view->InsertText("héllo \"wörld\"");
    eventually("document.getElementById('i').value", "héllo \"wörld\"");
    // Removes the closing quote just typed, which shows that keys act on the focused field.
    view->SendKeyEvent(true, "Backspace", "Backspace", 8, 0);
    view->SendKeyEvent(false, "Backspace", "Backspace", 8, 0);
    eventually("document.getElementById('i').value", "héllo \"wörld");
    // Enter submits the form; its handler stores the value and returns false, so the page stays
    // loaded for the wheel check.
    view->SendKeyEvent(true, "Enter", "Enter", 13, 0);
    view->SendKeyEvent(false, "Enter", "Enter", 13, 0);
    eventually("String(window.submitted)", "héllo \"wörld");

    // Only some downward movement is required, not an exact distance.
    view->SendWheelEvent(100, 100, 0, 400);
    eventually("String(window.scrollY > 0)", "true");
}

}  // namespace
