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
const PictureSpot STILL_LETTER{760, 300, 30, 100};

std::string PixelIs(const PictureSpot& at, const std::string& test) {
    const std::string W = std::to_string(at.width), H = std::to_string(at.height);
    return "(() => { const c = document.getElementById('canvas'); const s = Math.min(c.width / " + W +
           ", c.height / " + H + ");"
           " const x = Math.round((c.width - " + W + " * s) / 2 + " + std::to_string(at.x) + " * s),"
           " y = Math.round((c.height - " + H + " * s) / 2 + " + std::to_string(at.y) + " * s);"
           " const t = document.createElement('canvas'); t.width = 1; t.height = 1; const g = t.getContext('2d');"
           " g.drawImage(c, x, y, 1, 1, 0, 0, 1, 1); const [r, gr, b] = g.getImageData(0, 0, 1, 1).data;"
           " return " + test + "; })()";
}

class IntroVideoTest : public PhoneBrowserTest {};

TEST_F(IntroVideoTest, TheIntroPlaysThroughThePagesVideoElement) {
    ASSERT_TRUE(LoadGame()) << "no frame was drawn";
    // The fuse's brown, from the clip's own pictures, within the clip's 4 s.
    EXPECT_TRUE(Until(PixelIs(FUSE, "r > 55 && r < 110 && gr > 30 && gr < 75 && b > 15 && b < 55 && r > gr && gr > b"),
                      4))
        << "pixel: " << m_Browser->Eval(PixelIs(FUSE, "[r, gr, b]")).dump() << "\nlog:\n" << GameLog();
    EXPECT_NE(GameLog().find("video intro plays in the page's video element"), std::string::npos) << GameLog();
    EXPECT_EQ(GameLog().find("showing the title's still"), std::string::npos) << GameLog();
    // Its end leads on: no nickname is stored, so the game asks for one.
    EXPECT_TRUE(Until("document.activeElement && document.activeElement.id === 'qv-text'", 20)) << ScreenText();
}

TEST_F(IntroVideoTest, WhereTheClipCannotLoadTheTitlesStillShowsAndTheGameGoesOn) {
    m_Browser->Call("Network.enable");
    m_Browser->Call("Network.setBlockedURLs", {{"urls", nlohmann::json::array({"*/play/intro.*"})}});
    ASSERT_TRUE(LoadGame()) << "no frame was drawn";
    EXPECT_TRUE(Until(PixelIs(STILL_LETTER, "r > 200 && gr > 190 && b > 160"), 4)) << "log:\n" << GameLog();
    EXPECT_NE(GameLog().find("video intro cannot be played here"), std::string::npos) << GameLog();
    EXPECT_TRUE(Until("document.activeElement && document.activeElement.id === 'qv-text'", 20)) << ScreenText();
}

}  // namespace
}  // namespace webplay
