// The intro clip in the browser build: played by the page's own video
// element and drawn on the canvas, or the title's still where the clip
// cannot play; either way the game goes on to the nickname scene.
#include "tests/web/play/PhoneBrowser.h"

namespace webplay {
namespace {

// Picture coordinates of a spot in the intro clip (640 x 360) and in the
// title's still (760 x 300), each fitted into the screen as the renderer
// fits a video.
struct PictureSpot {
    int width, height, x, y;
};
// On the fuse line (0x553322), right of where the spark ever runs.
const PictureSpot FUSE{640, 360, 580, 180};
// Inside the "D" of the still's DEFUSAL (cream, 0xFFF4E0).
const PictureSpot STILL_LETTER{760, 300, 74, 110};

// A script for the page: on every animation frame, before the game draws
// the next one, the canvas's last picture is read at `at`; `window.<flag>`
// turns true the first time `test` holds for its colour (r, gr, b). Run in
// the page, the watch sees every picture however slow the test's own calls.
std::string WatchPixel(const PictureSpot& at, const std::string& flag, const std::string& test) {
    const std::string W = std::to_string(at.width), H = std::to_string(at.height);
    return "(() => { window." + flag + " = false; const t = document.createElement('canvas'); t.width = 1; t.height = 1;"
           " const g = t.getContext('2d', {willReadFrequently: true}); const look = () => {"
           " const c = document.getElementById('canvas');"
           " if (c && c.width > 1 && document.documentElement.dataset.firstFrame !== undefined) {"
           "   const s = Math.min(c.width / " + W + ", c.height / " + H + ");"
           "   const x = Math.round((c.width - " + W + " * s) / 2 + " + std::to_string(at.x) + " * s),"
           "   y = Math.round((c.height - " + H + " * s) / 2 + " + std::to_string(at.y) + " * s);"
           "   g.clearRect(0, 0, 1, 1); g.drawImage(c, x, y, 1, 1, 0, 0, 1, 1);"
           "   const [r, gr, b] = g.getImageData(0, 0, 1, 1).data; if (" + test + ") window." + flag + " = true;"
           "   (window.qvSeen = window.qvSeen || []).push([Math.round(performance.now()), r, gr, b]); }"
           " if (!window." + flag + ") requestAnimationFrame(look); };"
           " requestAnimationFrame(look); })();";
}

class IntroVideoTest : public PhoneBrowserTest {
protected:
    std::string State() {
        return m_Browser->Eval("JSON.stringify({log: (window.qvLog || []).length, frame: document.documentElement.dataset.firstFrame,"
                               " now: performance.now(), w: document.getElementById('canvas').width, fuse: window.qvFuseSeen,"
                               " still: window.qvStillSeen, seen: window.qvSeen})").dump() + "\nscreen: " + ScreenText();
    }
};

TEST_F(IntroVideoTest, TheIntroPlaysThroughThePagesVideoElement) {
    // The fuse's brown, from the clip's own pictures.
    m_Browser->Call("Page.addScriptToEvaluateOnNewDocument",
                    {{"source", WatchPixel(FUSE, "qvFuseSeen",
                                           "r > 55 && r < 110 && gr > 30 && gr < 75 && b > 15 && b < 55 && r > gr && gr > b")}});
    ASSERT_TRUE(LoadGame()) << "no frame was drawn";
    EXPECT_TRUE(Until("window.qvFuseSeen === true", 8)) << State() << "\nlog:\n" << GameLog();
    EXPECT_NE(GameLog().find("video intro plays in the page's video element"), std::string::npos) << GameLog();
    EXPECT_EQ(GameLog().find("showing the title's still"), std::string::npos) << GameLog();
    // Its end leads on: no nickname is stored, so the game asks for one.
    EXPECT_TRUE(Until("document.activeElement && document.activeElement.id === 'qv-text'", 20)) << ScreenText();
}

TEST_F(IntroVideoTest, WhereTheClipCannotLoadTheTitlesStillShowsAndTheGameGoesOn) {
    m_Browser->Call("Network.enable");
    m_Browser->Call("Network.setBlockedURLs", {{"urls", nlohmann::json::array({"*/play/intro.*"})}});
    m_Browser->Call("Page.addScriptToEvaluateOnNewDocument",
                    {{"source", WatchPixel(STILL_LETTER, "qvStillSeen", "r > 200 && gr > 190 && b > 160")}});
    ASSERT_TRUE(LoadGame()) << "no frame was drawn";
    EXPECT_TRUE(Until("window.qvStillSeen === true", 8)) << State() << "\nlog:\n" << GameLog();
    // Told at once or once no picture came in time, depending on how the browser reports the blocked load.
    EXPECT_NE(GameLog().find("showing the title's still"), std::string::npos) << GameLog();
    EXPECT_TRUE(Until("document.activeElement && document.activeElement.id === 'qv-text'", 20)) << ScreenText();
}

}  // namespace
}  // namespace webplay
