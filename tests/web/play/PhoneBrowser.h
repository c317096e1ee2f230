// The browser build under test: the reference service serving it at
// /play/, and one headless Chromium posing as a phone (390 x 844 CSS
// pixels, device pixel ratio 3, touch) that taps by dispatched touch events
// and reads what the canvas shows from the page's screen-text mirror.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/server/page/CdpBrowser.h"
#include "tests/support/ServiceProcess.h"

namespace webplay {

/// Where a UI element's centre lies in CSS pixels, from its layout in the
/// game's 1280 x 720 canvas units (as engine::UiLayout places it).
struct CanvasSpot {
    float anchorX, anchorY, offsetX, offsetY;
};

class PhoneBrowserTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Starts (or restarts) the phone browser; false with m_NoBrowser set.
    bool OpenPhone(int width = 390, int height = 844);
    /// Loads /play/ (with `query`) and waits for the first drawn frame.
    bool LoadGame(const std::string& query = "");
    /// A touch (start and end) at CSS pixels.
    void Tap(double x, double y);
    void Tap(const CanvasSpot& spot);
    /// Waits until `expression` is true in the game's page, for up to
    /// `seconds` (in waits short enough for one evaluation each).
    bool Until(const std::string& expression, int seconds);
    /// Waits until the screen text contains `text`.
    bool WaitForScreenText(const std::string& text, int seconds);
    std::string ScreenText();
    /// The best score of `nickname` on the game's leaderboard, read by the
    /// social page's own session in the game's iframe; -1 when not there.
    long long BoardScore(const std::string& nickname);
    /// The leaderboard as the social API answers it (for failure messages).
    std::string BoardText();
    /// The game's last log lines.
    std::string GameLog();
    /// Saves a screenshot of the phone under docs/screenshots/web.
    void SaveScreenshot(const std::string& name);

    std::string base() const { return m_Service ? m_Service->base() : ""; }

    std::unique_ptr<testsupport::ServiceProcess> m_Service;
    std::unique_ptr<testsupport::CdpBrowser> m_Browser;
    std::filesystem::path m_Data;
    /// Why no browser could be started.
    std::string m_NoBrowser;
};

}  // namespace webplay
