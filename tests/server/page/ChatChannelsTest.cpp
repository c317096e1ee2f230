// The chat's channel list in a real headless Chromium: the game's default
// channel (one the service's list does not name) stays in the list after
// another channel is opened, and opens again from there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PageSession.h"

namespace testsupport {
namespace {

using nlohmann::json;

class ChatChannelsTest : public ::testing::Test, public SocialService {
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
    json Chips() {
        return browser->Eval(
            "[...document.querySelectorAll('.chips .chip')].map((c) => [c.textContent, "
            "c.classList.contains('on')])");
    }
    void TapChip(const std::string& label) {
        browser->Eval(
            "[...document.querySelectorAll('.chips .chip')].find((c) => c.textContent === " +
            json(label).dump() + ").click(), 0");
    }
    bool Showing(const std::string& label) {
        return browser->WaitFor(
            "[...document.querySelectorAll('.chips .chip.on')].some((c) => c.textContent === " +
            json(label).dump() + ") && !document.querySelector('.spinner')");
    }
    std::unique_ptr<CdpBrowser> browser;
};

TEST_F(ChatChannelsTest, TheGamesDefaultChannelStaysInTheListAndReopens) {
    browser->Navigate(PageAddress(service->Port(), "chips-device"));
    ASSERT_TRUE(browser->WaitMessage("qv_ready"));
    ASSERT_EQ(browser->Eval("window.globalReactFunctions.apiAuthAsGuest('Cai')").get<std::string>(),
              "0");
    ASSERT_TRUE(browser->WaitMessage("authorised"));
    // The game names a channel of its own as the default and opens it.
    browser->Eval("window.globalReactFunctions.apiSetDefaultChannel('lobby'), 0");
    browser->Eval("window.globalReactFunctions.apiOpenChannel(''), 0");
    ASSERT_TRUE(Showing("# lobby")) << Chips().dump();
    EXPECT_EQ(Chips(), json::parse(R"([["# general",false],["# help",false],["# lobby",true]])"));

    TapChip("# help");
    ASSERT_TRUE(Showing("# help")) << Chips().dump();
    EXPECT_EQ(Chips(), json::parse(R"([["# general",false],["# help",true],["# lobby",false]])"))
        << "the default channel left the list";

    TapChip("# lobby");
    EXPECT_TRUE(Showing("# lobby")) << Chips().dump();
}

}  // namespace
}  // namespace testsupport
