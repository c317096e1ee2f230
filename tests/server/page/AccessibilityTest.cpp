// The social page checked by a real accessibility tool: axe-core (pinned in
// tests/server/page/a11y's lock file) runs inside headless Chromium on every
// screen at a phone and a desktop size; no violation of impact serious or
// critical may remain, and text contrast is held to 4.5:1 for every size of
// text. Every control that reacts to a click is also reached by Tab and
// works with the keyboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "PageSession.h"

namespace testsupport {
namespace {

using nlohmann::json;

struct Size {
    const char* name;
    int width, height;
    bool mobile;
};
void PrintTo(const Size& s, std::ostream* os) {
    *os << s.name << " " << s.width << "x" << s.height;
}
const Size SIZES[] = {{"phone", 390, 844, true}, {"desktop", 1280, 800, false}};

// The screens after a login, opened as a player does: a tab, or the avatar
// button for the profile.
struct Screen {
    const char* name;
    const char* opener;  // selector of the control that opens it
    const char* title;
};
const Screen SCREENS[] = {{"leaderboards", "[data-screen=leaderboards]", "High scores"},
                          {"achievements", "[data-screen=achievements]", "Achievements"},
                          {"friends", "[data-screen=friends]", "Friends"},
                          {"guilds", "[data-screen=guilds]", "Guilds"},
                          {"chat", "[data-screen=chat]", "Chat"},
                          {"profile", "#me-button", "Profile"}};

// Before any page script: remembers every element that gets a click handler,
// so the keyboard check knows the page's controls whatever they are made of.
const char* CLICK_RECORDER = R"(
  window.__clickables = [];
  const add = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type, fn, options) {
    if (type === 'click' && this instanceof Element) window.__clickables.push(this);
    return add.call(this, type, fn, options);
  };
)";

std::string ReadAxe() {
    std::ifstream in(QV_AXE_SCRIPT);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AccessibilityTest : public ::testing::TestWithParam<Size>, public SocialService {
protected:
    void SetUp() override {
        axe = ReadAxe();
        const char* ci = std::getenv("CI");
        const bool inCi = ci && std::string(ci) == "true";
        if (axe.empty()) {
            if (inCi)
                FAIL() << "axe-core is missing at " << QV_AXE_SCRIPT
                       << " (tools/install-deps installs it)";
            GTEST_SKIP() << "axe-core is not installed (run tools/install-deps)";
        }
        Start(false);
        ASSERT_TRUE(failure.empty()) << failure;
        std::string why;
        const Size size = GetParam();
        browser = CdpBrowser::Launch(size.width, size.height, why);
        if (!browser) {
            if (inCi)
                FAIL() << "Chromium is required in CI: " << why;
            GTEST_SKIP() << why;
        }
        browser->Call("Emulation.setDeviceMetricsOverride", {{"width", size.width},
                                                             {"height", size.height},
                                                             {"deviceScaleFactor", 1},
                                                             {"mobile", size.mobile}});
        browser->Call("Page.addScriptToEvaluateOnNewDocument", {{"source", CLICK_RECORDER}});
    }
    void TearDown() override {
        browser.reset();
        Stop();
    }

    void OpenLoggedIn() {
        browser->Navigate(PageAddress(service->Port(), "a11y-device"));
        ASSERT_TRUE(browser->WaitMessage("qv_ready")) << "the page never became ready";
        ASSERT_TRUE(Settled("Welcome"));
    }

    bool Settled(const std::string& title) { return ScreenSettled(*browser, title); }

    // Signs a guest in, and gives every screen content: another player's
    // score on the board and message in the chat.
    void SignInWithOthersAround() {
        ASSERT_EQ(
            browser->Eval("window.globalReactFunctions.apiAuthAsGuest('Ada')").get<std::string>(),
            "0");
        ASSERT_TRUE(Settled("High scores"));
        const std::string other = Guest("a11y-other", "Bea");
        Post("/page/leaderboards/report",
             {{"leaderboard_id", "highscores"}, {"score", "900"}, {"report_key", "k1"}}, other);
        Post("/page/chat/send",
             {{"channel_id", "general"}, {"message", "see https://example.org/x"}}, other);
    }

    // The serious and critical violations that axe finds on the page as it is now.
    json Violations() {
        if (!browser->Eval("typeof window.axe === 'object'").get<bool>())
            browser->Eval(axe + "\n;0");
        const std::string run = R"((async () => {
            axe.configure({ checks: [{ id: 'color-contrast',
              options: { contrastRatio: { normal: { expected: 4.5 }, large: { expected: 4.5 } } } }] });
            const r = await axe.run(document, { resultTypes: ['violations'] });
            return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
              .map((v) => ({ id: v.id, impact: v.impact, help: v.help,
                             nodes: v.nodes.slice(0, 5).map((n) => n.target.join(' ') + ': ' + n.failureSummary) }));
          })())";
        return browser->Eval(run);
    }

    std::string axe;
    std::unique_ptr<CdpBrowser> browser;
};

TEST_P(AccessibilityTest, NoScreenHasASeriousOrCriticalViolation) {
    OpenLoggedIn();
    json welcome = Violations();
    EXPECT_TRUE(welcome.empty()) << "welcome: " << welcome.dump(2);
    ASSERT_NO_FATAL_FAILURE(SignInWithOthersAround());
    for (const Screen& s : SCREENS) {
        browser->Eval(std::string("document.querySelector('") + s.opener + "').click(), 0");
        ASSERT_TRUE(Settled(s.title)) << s.name;
        json found = Violations();
        EXPECT_TRUE(found.empty()) << s.name << " at " << GetParam().name << ": " << found.dump(2);
    }
}

// Presses Tab through the whole page (a key event as a keyboard sends it)
// and returns the controls that a tap works on but Tab never reached.
json UnreachedControls(CdpBrowser& browser) {
    browser.Eval(R"((() => {
        window.__reached = new Set();
        document.activeElement && document.activeElement.blur();
        return 0; })())");
    const int controls =
        browser.Eval("document.querySelectorAll('button, input, a, [tabindex]').length").get<int>();
    for (int i = 0; i < controls + 3; ++i) {
        PressKey(browser, "Tab", 9);
        browser.Eval("window.__reached.add(document.activeElement), 0");
    }
    return browser.Eval(R"((() => {
        const shown = (el) => el.isConnected && el.getClientRects().length > 0 && !el.closest('[hidden]');
        const reached = [...window.__reached].filter((r) => r && r !== document.body && r !== document.documentElement);
        return window.__clickables.filter((el) => shown(el) && el.getAttribute('role') !== 'dialog')
          .filter((el) => !reached.some((r) => r === el || (r && r.contains && r.contains(el))))
          .map((el) => el.outerHTML.slice(0, 120));
      })())");
}

TEST_P(AccessibilityTest, EveryControlIsReachedByTabAndWorksWithTheKeyboard) {
    OpenLoggedIn();
    ASSERT_NO_FATAL_FAILURE(SignInWithOthersAround());
    for (const Screen& s : SCREENS) {
        browser->Eval(std::string("document.querySelector('") + s.opener + "').click(), 0");
        ASSERT_TRUE(Settled(s.title)) << s.name;
        json missed = UnreachedControls(*browser);
        EXPECT_TRUE(missed.empty())
            << s.name << " at " << GetParam().name << ": " << missed.dump(2);
    }

    // Enter on a focused tab opens its screen; Enter on a focused row that
    // a tap opens opens it too (the other player's card).
    browser->Eval("document.querySelector('[data-screen=leaderboards]').focus(), 0");
    for (const char* type : {"keyDown", "keyUp"})
        browser->Call("Input.dispatchKeyEvent", {{"type", type},
                                                 {"key", "Enter"},
                                                 {"code", "Enter"},
                                                 {"windowsVirtualKeyCode", 13},
                                                 {"text", type[3] == 'D' ? "\r" : ""}});
    ASSERT_TRUE(Settled("High scores"));
    ASSERT_TRUE(browser->WaitFor(
        "[...document.querySelectorAll('[role=button]')].some((e) => /Bea/.test(e.textContent))"));
    browser->Eval(
        "[...document.querySelectorAll('[role=button]')].find((e) => "
        "/Bea/.test(e.textContent)).focus(), 0");
    for (const char* type : {"keyDown", "keyUp"})
        browser->Call(
            "Input.dispatchKeyEvent",
            {{"type", type}, {"key", "Enter"}, {"code", "Enter"}, {"windowsVirtualKeyCode", 13}});
    EXPECT_TRUE(
        browser->WaitFor("!document.getElementById('overlay').hidden && "
                         "/Bea/.test(document.getElementById('overlay').textContent)"))
        << "Enter on the focused row did not open the player's card";
}

INSTANTIATE_TEST_SUITE_P(Sizes, AccessibilityTest, ::testing::ValuesIn(SIZES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace testsupport
