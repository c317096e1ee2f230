// The window build online: the reference service as a child process, the
// real Chromium web view and the game scene in the offscreen window. The
// leaderboard button opens the social page, and the compositor puts the
// page's own pixels into the web view's frame over the game.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "game/GameScenes.h"
#include "game/MainCameraController.h"
#include "game/QuorvelServiceHookup.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Input.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/World.h"
#include "quorvel/engine/store/FilePrefs.h"
#include "quorvel/engine/web/BrowserProcess.h"
#include "quorvel/engine/web/ChromiumWebView.h"
#include "tests/e2e/DevServerProcess.h"
#include "tests/media/support/MediaTest.h"

namespace {

// Runs the game, its web view and the reference service together for one test. SetUp starts the
// service first, because the settings take their addresses from it, and the scenes are registered
// last. The test then drives everything through WaitUntil, which calls Frame until a condition
// holds, so engine time follows the wall clock and not a fixed step.
class LeaderboardOverGameTest : public mediatest::MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // A skip or failure in the base SetUp returns only from that function, so this one has to
        // stop by itself when no backend was opened.
        if (!media) return;
        if (quorvel::engine::BrowserProcess::Locate().empty()) {
            const char* ci = ::getenv("CI");
            if (ci && std::string(ci) == "true") FAIL() << "CI needs chromium-headless-shell";
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        }
        m_Service = std::make_unique<e2e::DevServerProcess>(QV_DEVSERVER_BINARY, QV_GAMES_FILE, dataDir + "/devserver");
        ASSERT_GT(m_Service->port(), 0) << "the reference service did not start: " << m_Service->firstLine;
        const std::string base = m_Service->base();
        // All four addresses lead to the one local service, for the client's calls as well as for
        // the page.
        for (const char* key : {"api_url", "cdn_url", "generator_url"}) quorvel::engine::Settings::Set(key, base);
        quorvel::engine::Settings::Set("page_url", base);
        quorvel::engine::ChromiumWebView::InstallAsFactory();
        defusal::ServiceHookup::install(std::make_unique<defusal::QuorvelServiceHookup>());
        defusal::registerGameScenes({7, nullptr});
    }

    void TearDown() override {
        // Also runs when SetUp skipped or failed early; resetting the empty pointer then does
        // nothing.
        m_Service.reset();
        MediaTest::TearDown();
    }

    /// One frame of the real time passed since the last one: the browser
    /// and the service live in real time.
    void Frame() {
        auto now = std::chrono::steady_clock::now();
        // The first frame has no predecessor and counts as 1/60 s. After that a gap of 20 ms gives
        // dt = 0.02, and the clock and the loop both get that same step.
        double dt = m_Last ? std::chrono::duration<double>(now - *m_Last).count() : 1.0 / 60;
        m_Last = now;
        clock->Advance(dt);
        quorvel::engine::Loop::Frame(static_cast<float>(dt));
    }

    bool WaitUntil(const std::function<bool()>& done, double seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before the deadline, so one that already holds runs no frame,
        // and one that the last frame fulfils still counts. The deadline is looked at only between
        // frames, so a slow frame can overrun it.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Frame();
        }
        return true;
    }

    static quorvel::engine::WebView* ShownWebView() {
        // Returns the first shown web view in world order, or null. The component stays owned by
        // its game object, so the pointer is good only while that object lives.
        for (auto& o : quorvel::engine::World::Get().Objects())
            for (auto& c : o->components())
                if (auto* w = dynamic_cast<quorvel::engine::WebView*>(c.get()); w && w->shown()) return w;
        return nullptr;
    }

    std::string LogText() const {
        std::string all;
        for (const auto& l : log.Lines()) all += "  " + l.text + "\n";
        return all;
    }

    quorvel::engine::LogCapture log;

private:
    std::unique_ptr<e2e::DevServerProcess> m_Service;
    // Empty until the first Frame, so the time spent in SetUp never enters a step.
    std::optional<std::chrono::steady_clock::time_point> m_Last;
};

TEST_F(LeaderboardOverGameTest, TheLeaderboardButtonShowsTheSocialPageInItsFrame) {
    auto& prefs = quorvel::engine::FilePrefs::Instance();
    prefs.SetScrambling(true);
    // The nickname must be stored before the scene loads: without one the game goes to the
    // nickname scene instead.
    prefs.SetString("NickName", "Tester");
    prefs.Flush();
    quorvel::engine::SceneManager::LoadSceneNow(defusal::SCENE_GAME);
    ASSERT_TRUE(WaitUntil([&] { return log.Has("Quorvel Initialized: True"); }, 60))
        << "the client did not start\n" << LogText();
    ASSERT_TRUE(WaitUntil([] { return quorvel::QuorvelSystem::IsAuthorized(); }, 30))
        << "the game did not sign in under its nickname\n" << LogText();

    // The leaderboard button of the title, as a player clicks it.
    auto* button = quorvel::engine::GameObject::Find("LeaderboardButton");
    ASSERT_NE(button, nullptr);
    // The click goes to the fixed point (1108, 64), not to the object found above, so a change of
    // layout or window width must be followed here.
    const float bx = 1280 - 172, by = 64;
    quorvel::engine::Input::PointerDown(bx, by);
    Frame();
    quorvel::engine::Input::PointerUp(bx, by);
    quorvel::engine::WebView* view = nullptr;
    // The lambda keeps what it found in view, which the steps below go on using.
    ASSERT_TRUE(WaitUntil([&] { return (view = ShownWebView()) != nullptr; }, 30))
        << "no web view was shown\n" << LogText();
    // Past the show transition, and a picture of the drawn page.
    const double shownAt = quorvel::engine::Time::realtimeSinceStartup();
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Fetched anew on each pass, as it can be null until a picture arrives. Both a picture
            // and 2.5 s of engine time are required.
            const quorvel::engine::WebViewPicture* p = view->LatestPicture();
            return p && p->serial > 0 && quorvel::engine::Time::realtimeSinceStartup() - shownAt > 2.5;
        },
        30))
        << "the web view sent no picture\n" << LogText();
    Frame();
    // A copy, taken with no engine frame between it and the screenshot, so that the two can be
    // compared.
    const quorvel::engine::WebViewPicture pic = *view->LatestPicture();
    quorvel::engine::media::Image shot = media->Screenshot();
    // Saved before the checks, so the picture is there to look at when one of them fails.
    std::filesystem::create_directories(QV_MEDIA_OUTPUT);
    shot.SavePng(std::string(QV_MEDIA_OUTPUT) + "/leaderboard.png");

    const quorvel::engine::Rect f = view->appliedFrame();
    ASSERT_GT(f.width, 100);
    ASSERT_GT(f.height, 100);
    ASSERT_GT(pic.width, 0);
    // The page is not one flat colour: something was drawn on it.
    int lo = 255, hi = 0;
    // Looks at the green byte of every 97th pixel, at four bytes a pixel. In a page 1000 wide the
    // first row gives columns 0 to 970 and the next starts at 67, so the samples do not stay in
    // the same columns.
    for (size_t i = 0; i < pic.rgba.size(); i += 4 * 97) {
        lo = std::min<int>(lo, pic.rgba[i + 1]);
        hi = std::max<int>(hi, pic.rgba[i + 1]);
    }
    EXPECT_GT(hi - lo, 60) << "the page picture is blank";
    // Sampled across the frame (clear of the close button's corner), the
    // window shows the page's pixels where the page maps to.
    int checked = 0, matching = 0;
    for (int gy = 1; gy < 20; ++gy)
        for (int gx = 1; gx < 16; ++gx) {
            float u = gx / 16.0f, v = gy / 20.0f;
            // Drops gx 14 and 15 for gy 1 to 3: 6 of the 285 grid points, which leaves 279.
            if (u > 0.85f && v < 0.2f) continue;
            // The same fractions address the frame and the page picture, so their sizes may
            // differ: u = v = 0.5 is the middle of both.
            int sx = static_cast<int>(f.x + u * f.width), sy = static_cast<int>(f.y + v * f.height);
            int px = static_cast<int>(u * pic.width), py = static_cast<int>(v * pic.height);
            // Points of the frame outside the window are left out of both counts.
            if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) continue;
            mediatest::Rgb s = mediatest::PixelAt(shot, sx, sy);
            size_t i = (static_cast<size_t>(py) * pic.width + px) * 4;
            // The largest difference of the three colour channels decides; alpha is ignored.
            int d = std::max({std::abs(s.r - pic.rgba[i]), std::abs(s.g - pic.rgba[i + 1]),
                              std::abs(s.b - pic.rgba[i + 2])});
            ++checked;
            if (d <= 24) ++matching;
        }
    // Keeps the share below from being judged on a few points when much of the frame is off the
    // window.
    ASSERT_GT(checked, 200);
    // In whole numbers: with 279 points the limit is 251, so at least 252 must match.
    EXPECT_GT(matching, checked * 9 / 10) << matching << " of " << checked << " sampled pixels show the page; see "
                                          << QV_MEDIA_OUTPUT << "/leaderboard.png";
}

}  // namespace
