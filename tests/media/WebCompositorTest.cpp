// The web view compositor with a stand-in web view (a two-colour picture,
// input recorded) on the manual clock: the show and hide transitions as
// they reach the screen, which input goes to the page and which to the
// game, and the close button.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/Camera.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/InputField.h"
#include "quorvel/engine/media/WebCompositor.h"
#include "quorvel/engine/web/Base64.h"
#include "quorvel/engine/web/WebView.h"
#include "tests/media/support/MediaTest.h"

namespace {

using quorvel::engine::WebViewEdge;
using mediatest::PixelAt;
using mediatest::Rgb;

// Top half red, bottom half green, so a picture drawn upside down shows.
class StandInWebView : public quorvel::engine::WebView {
public:
    StandInWebView() {
        m_Picture.width = 64;
        m_Picture.height = 32;
        m_Picture.serial = 1;
        for (int y = 0; y < m_Picture.height; ++y)
            for (int x = 0; x < m_Picture.width; ++x) {
                bool top = y < m_Picture.height / 2;
                m_Picture.rgba.insert(m_Picture.rgba.end(), {std::uint8_t(top ? 255 : 0),
                                                             std::uint8_t(top ? 0 : 255), 0, 255});
            }
    }
    void Load(const std::string& url) override { m_Url = url; }
    void LoadHTMLString(const std::string&, const std::string& baseUrl) override {
        m_Url = baseUrl;
    }
    void EvaluateJavaScript(const std::string&, EvaluateCallback completion) override {
        if (completion)
            completion({"1", "1", "page not loaded"});
    }
    std::string CurrentUrl() const override { return m_Url; }

    void SetOffscreenRendering(bool on) override { offscreen = on; }
    const quorvel::engine::WebViewPicture* LatestPicture() override { return &m_Picture; }
    void SendMouseEvent(quorvel::engine::WebViewMouseAction action, float x, float y,
                        quorvel::engine::WebViewMouseButton button, int clickCount, int) override {
        static const char* ACTIONS[] = {"move", "press", "release"};
        char line[96];
        std::snprintf(line, sizeof line, "%s %g,%g b%d c%d", ACTIONS[static_cast<int>(action)], x,
                      y, static_cast<int>(button), clickCount);
        events.push_back(line);
    }
    void SendWheelEvent(float x, float y, float dx, float dy) override {
        char line[96];
        std::snprintf(line, sizeof line, "wheel %g,%g %g,%g", x, y, dx, dy);
        events.push_back(line);
    }
    void SendKeyEvent(bool down, const std::string& key, const std::string&, int keyCode,
                      int) override {
        events.push_back(std::string(down ? "keydown " : "keyup ") + key + " " +
                         std::to_string(keyCode));
    }
    void InsertText(const std::string& text) override { events.push_back("text " + text); }

    bool offscreen = false;
    std::vector<std::string> events;

private:
    quorvel::engine::WebViewPicture m_Picture;
    std::string m_Url;
};

const quorvel::engine::Rect FRAME{200, 100, 600, 400};

class WebCompositorTest : public mediatest::MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        if (!media)
            return;
        auto* cam = quorvel::engine::GameObject::Create("Main Camera")->AddComponent<quorvel::engine::Camera>();
        cam->background = {0, 0, 1, 1};
        // A game button under the middle of the frame: (400..600, 260..340).
        gameButton = quorvel::engine::GameObject::Create("GameButton")->AddComponent<quorvel::engine::Button>();
        gameButton->layout = {{0, 0}, {500, 300}, {200, 80}};
        gameButton->label = "Play";
        gameButton->onClick = [this] { ++gameClicks; };
        view = quorvel::engine::GameObject::Create("WebView")->AddComponent<StandInWebView>();
        view->frame = FRAME;
        RunFrames(1);  // Start applies the frame
        game = media->Screenshot();
    }

    void PushButton(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    /// A press and release at one point, through SDL as the player makes them.
    void Click(int x, int y) {
        PushButton(SDL_MOUSEBUTTONDOWN, x, y);
        PushButton(SDL_MOUSEBUTTONUP, x, y);
        media->PumpEvents();
        RunFrames(1);
    }
    void Type(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
        SDL_PushEvent(&e);
        media->PumpEvents();
        RunFrames(1);
    }
    void ShowFully() {
        view->Show(false, WebViewEdge::None, 0, nullptr);
        RunFrames(1);
    }

    static bool Near(Rgb a, Rgb b, int tolerance = 12) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }

    quorvel::engine::media::Image game;
    quorvel::engine::Button* gameButton = nullptr;
    StandInWebView* view = nullptr;
    int gameClicks = 0;
};

constexpr Rgb RED{255, 0, 0}, GREEN{0, 255, 0};

// What the screen shows at one moment of a transition: the picture at a
// point, the game, or a blend of the two.
enum class Seen { Game, Picture, Blend };
void PrintTo(Seen s, std::ostream* os) {
    *os << (s == Seen::Game ? "game" : s == Seen::Picture ? "picture" : "blend");
}

TEST_F(WebCompositorTest, ShowAndHideFadeAndSlideFromTheLeftEdge) {
    // Points in the frame: left and right of its top half, corners of its bottom half.
    struct Probe {
        int x, y;
        Rgb picture;
    };
    const Probe left{260, 150, RED}, right{740, 150, RED}, bottomLeft{205, 495, GREEN},
        bottomRight{795, 495, GREEN};
    auto seen = [&](const quorvel::engine::media::Image& shot, const Probe& p) {
        Rgb s = PixelAt(shot, p.x, p.y);
        if (Near(s, p.picture))
            return Seen::Picture;
        if (Near(s, PixelAt(game, p.x, p.y)))
            return Seen::Game;
        return Seen::Blend;
    };
    struct Moment {
        bool showing;
        double at;
        Seen left, right, bottomLeft, bottomRight;
    };
    // Half-way the picture is half faded and half slid in: it spans
    // -200..400, so the frame's left part blends and its right part is game.
    const Moment moments[] = {
        {true, 0.0, Seen::Game, Seen::Game, Seen::Game, Seen::Game},
        {true, 0.2, Seen::Blend, Seen::Game, Seen::Blend, Seen::Game},
        {true, 0.4, Seen::Picture, Seen::Picture, Seen::Picture, Seen::Picture},
        {true, 1.0, Seen::Picture, Seen::Picture, Seen::Picture, Seen::Picture},
        {false, 0.0, Seen::Picture, Seen::Picture, Seen::Picture, Seen::Picture},
        {false, 0.2, Seen::Blend, Seen::Game, Seen::Blend, Seen::Game},
        {false, 0.4, Seen::Game, Seen::Game, Seen::Game, Seen::Game},
    };
    EXPECT_FALSE(view->offscreen);
    double startedAt = 0;
    for (const Moment& m : moments) {
        if (m.at == 0) {
            m.showing ? view->Show(true, WebViewEdge::Left, 0.4f, nullptr)
                      : view->Hide(true, WebViewEdge::Left, 0.4f, nullptr);
            startedAt = quorvel::engine::Time::realtimeSinceStartup();
        }
        clock->Advance(startedAt + m.at - quorvel::engine::Time::realtimeSinceStartup());
        quorvel::engine::media::Image shot = media->Screenshot();
        SCOPED_TRACE(std::string(m.showing ? "show" : "hide") + " at " + std::to_string(m.at) +
                     " s");
        EXPECT_EQ(seen(shot, left), m.left);
        EXPECT_EQ(seen(shot, right), m.right);
        EXPECT_EQ(seen(shot, bottomLeft), m.bottomLeft);
        EXPECT_EQ(seen(shot, bottomRight), m.bottomRight);
        if (m.showing && m.at == 0.2) {
            // The picture's right edge is at x = 400 half-way.
            EXPECT_EQ(seen(shot, {390, 150, RED}), Seen::Blend);
            EXPECT_EQ(seen(shot, {410, 150, RED}), Seen::Game);
        }
        if (m.showing && m.at >= 0.4) {
            EXPECT_TRUE(view->offscreen);
            // It fills its frame rectangle and nothing beside it.
            for (auto [x, y] : std::initializer_list<std::pair<int, int>>{
                     {195, 300}, {805, 300}, {500, 95}, {500, 510}})
                EXPECT_TRUE(Near(PixelAt(shot, x, y), PixelAt(game, x, y)))
                    << "at " << x << "," << y;
        }
    }
    // Pictures are asked for only while the page can be seen.
    EXPECT_FALSE(view->offscreen);
}

TEST_F(WebCompositorTest, InputGoesToTheShownPageAndToTheGameOtherwise) {
    auto* field = quorvel::engine::GameObject::Create("Name")->AddComponent<quorvel::engine::InputField>();
    field->layout = {{0, 0}, {1100, 680}, {300, 50}};
    field->ActivateInputField();
    RunFrames(1);
    ShowFully();
    ASSERT_TRUE(view->offscreen);

    Click(500, 300);  // over the game button, inside the frame
    Type("hé");
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&key);
    media->PumpEvents();
    RunFrames(1);
    const std::vector<std::string> toPage = {"move 300,200 b0 c0", "press 300,200 b1 c1",
                                             "release 300,200 b1 c1", "text hé",
                                             "keydown Enter 13"};
    EXPECT_EQ(view->events, toPage);
    EXPECT_EQ(gameClicks, 0);
    EXPECT_EQ(field->text, "");

    // Outside the frame the game still gets the pointer.
    quorvel::engine::Button* outside = quorvel::engine::GameObject::Create("Outside")->AddComponent<quorvel::engine::Button>();
    outside->layout = {{0, 0}, {1000, 600}, {100, 60}};
    int outsideClicks = 0;
    outside->onClick = [&] { ++outsideClicks; };
    RunFrames(1);
    Click(1000, 600);
    EXPECT_EQ(outsideClicks, 1);
    EXPECT_EQ(view->events, toPage);

    view->Hide(false, WebViewEdge::None, 0, nullptr);
    field->ActivateInputField();  // the click beside the frame took its focus
    RunFrames(1);
    EXPECT_FALSE(view->offscreen);
    Type("ok");
    Click(500, 300);
    EXPECT_EQ(gameClicks, 1);
    EXPECT_EQ(field->text, "ok");
    EXPECT_EQ(view->events, toPage);
}

TEST_F(WebCompositorTest, CloseButtonIsDrawnAndAsksTheViewToClose) {
    const quorvel::engine::Rect cb = quorvel::engine::media::WebCompositor::CloseButtonRect(FRAME);
    ASSERT_TRUE(FRAME.Contains(cb.x, cb.y) && FRAME.Contains(cb.x + cb.width, cb.y + cb.height));
    const int cx = static_cast<int>(cb.x + cb.width / 2),
              cy = static_cast<int>(cb.y + cb.height / 2);
    auto notPicture = [&](const quorvel::engine::media::Image& shot) {
        int n = 0;
        for (int y = static_cast<int>(cb.y); y < cb.y + cb.height; ++y)
            for (int x = static_cast<int>(cb.x); x < cb.x + cb.width; ++x)
                n += !Near(PixelAt(shot, x, y), RED, 40);
        return n;
    };
    auto tinted = [&](const quorvel::engine::media::Image& shot, auto isTint) {
        int n = 0;
        for (int y = static_cast<int>(cb.y); y < cb.y + cb.height; ++y)
            for (int x = static_cast<int>(cb.x); x < cb.x + cb.width; ++x)
                n += isTint(PixelAt(shot, x, y));
        return n;
    };

    // A game button right under the close button.
    auto* under = quorvel::engine::GameObject::Create("Under")->AddComponent<quorvel::engine::Button>();
    under->layout = {{0, 0}, {cb.x + cb.width / 2, cb.y + cb.height / 2}, {60, 60}};
    int underClicks = 0;
    under->onClick = [&] { ++underClicks; };
    ShowFully();
    EXPECT_EQ(notPicture(media->Screenshot()), 0) << "a close button was drawn while hidden";

    // Drawn in its colour: a dark round button with a green ring and cross.
    view->SetShowCloseButton(true);
    view->SetCloseButtonColor("#00FF00");
    quorvel::engine::media::Image shot = media->Screenshot();
    EXPECT_GT(notPicture(shot), static_cast<int>(cb.width * cb.height) / 2);
    EXPECT_GT(tinted(shot, [](Rgb p) { return p.g > 150 && p.r < 100; }), 20);
    EXPECT_LT(PixelAt(shot, static_cast<int>(cb.x) + 8, cy).r, 150);

    // The page's own image replaces it: a solid blue square.
    quorvel::engine::media::Image blue;
    blue.width = blue.height = 8;
    for (int i = 0; i < 64; ++i)
        blue.rgba.insert(blue.rgba.end(), {0, 0, 255, 255});
    const std::string png = dataDir + "/close.png";
    ASSERT_TRUE(blue.SavePng(png));
    std::ifstream in(png, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    view->SetCloseButtonImage(quorvel::engine::Base64::Encode(bytes));
    view->SetCloseButtonColor("");
    shot = media->Screenshot();
    EXPECT_TRUE(Near(PixelAt(shot, cx, cy), {0, 0, 255}, 20));
    EXPECT_TRUE(Near(PixelAt(shot, static_cast<int>(cb.x) + 2, static_cast<int>(cb.y) + 2),
                     {0, 0, 255}, 20));

    // A handler that says no keeps the view; the page saw no click.
    quorvel::engine::GameObject* host = &view->gameObject();
    int asked = 0;
    view->onShouldClose = [&](quorvel::engine::WebView&) {
        ++asked;
        return false;
    };
    Click(cx, cy);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(view->events.empty());
    ASSERT_NE(host->GetComponent<StandInWebView>(), nullptr);
    // A press that leaves the button before release closes nothing.
    PushButton(SDL_MOUSEBUTTONDOWN, cx, cy);
    PushButton(SDL_MOUSEBUTTONUP, 300, 300);
    media->PumpEvents();
    RunFrames(1);
    EXPECT_EQ(asked, 1);

    // With no handler the component goes, the game shows again and takes the clicks.
    view->onShouldClose = nullptr;
    Click(cx, cy);
    EXPECT_EQ(host->GetComponent<StandInWebView>(), nullptr);
    view = nullptr;
    shot = media->Screenshot();
    EXPECT_TRUE(Near(PixelAt(shot, 260, 150), PixelAt(game, 260, 150)));
    EXPECT_TRUE(Near(PixelAt(shot, 300, 450), PixelAt(game, 300, 450)));
    EXPECT_EQ(underClicks, 0);
    Click(cx, cy);
    EXPECT_EQ(underClicks, 1);
}

}  // namespace
