// Helpers of the page tests that drive one browser as one player: open the
// page as a game would (start data in the address), wait for a screen to be
// drawn, press keys as a keyboard sends them.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>

#include "../SocialFixture.h"
#include "CdpBrowser.h"

namespace testsupport {

inline std::string EncodeUriData(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : text) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~')
            out += static_cast<char>(ch);
        else
            out += {'%', hex[ch >> 4], hex[ch & 15]};
    }
    return out;
}

/// The page's address for the test game, as the client builds it.
inline std::string PageAddress(int port, const std::string& device) {
    const nlohmann::json start = {{"game_id", SOCIAL_GAME},
                                  {"public_key", SOCIAL_KEY},
                                  {"platform", -1},
                                  {"device_id", device},
                                  {"version", 3},
                                  {"game_login", 0},
                                  {"editor", 0}};
    return "http://127.0.0.1:" + std::to_string(port) +
           "/#/plugin/?data=" + EncodeUriData(start.dump());
}

/// The screen is drawn: its title shows, nothing is loading, fonts are in.
inline bool ScreenSettled(CdpBrowser& browser, const std::string& title) {
    return browser.WaitFor(
               "document.querySelector('#screen-title') && !document.querySelector('.spinner') && "
               "document.querySelector('#screen-title').textContent === " +
               nlohmann::json(title).dump()) &&
           browser.WaitFor("document.fonts.status === 'loaded'");
}

/// A key press (down and up) as a keyboard sends it.
inline void PressKey(CdpBrowser& browser, const char* key, int code) {
    for (const char* type : {"keyDown", "keyUp"})
        browser.Call(
            "Input.dispatchKeyEvent",
            {{"type", type}, {"key", key}, {"code", key}, {"windowsVirtualKeyCode", code}});
}

/// A test with the social service started and one phone-sized browser;
/// without Chromium it is skipped, and in CI it fails.
class PageBrowserTest : public ::testing::Test, public SocialService {
protected:
    void SetUp() override {
        Start(false);
        ASSERT_TRUE(failure.empty()) << failure;
        std::string why;
        browser = CdpBrowser::Launch(390, 844, why);
        if (!browser) {
            const char* ci = std::getenv("CI");
            if (ci && std::string(ci) == "true")
                FAIL() << "Chromium is required in CI: " << why;
            GTEST_SKIP() << why;
        }
    }
    void TearDown() override {
        browser.reset();
        Stop();
    }

    std::unique_ptr<CdpBrowser> browser;
};

}  // namespace testsupport
