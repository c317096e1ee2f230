// The chat in a real headless Chromium: the game's default channel (one the
// service's list does not name) stays in the list after another channel is
// opened, and opens again from there; a picture attached through the file
// picker is sent and shown, one that is not what it says is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "server/social/ChatImage.h"

#include "PageSession.h"

namespace testsupport {
namespace {

using nlohmann::json;

// Plays a guest in the real chat page and checks the channel list, picture sending and the
// handling of repeated game messages. The base class gives each test a started service and its own
// browser; the test opens the page, waits for qv_ready, logs in and waits for authorised before it
// touches a channel. Actions go through the page's globalReactFunctions or through clicks, and
// results are read back from the document. The helpers build JavaScript for Eval and WaitFor,
// quoting labels with json dump so that they become valid string literals.
class ChatChannelsTest : public PageBrowserTest {
protected:
    json Chips() {
        return browser->Eval(
            "[...document.querySelectorAll('.chips .chip')].map((c) => [c.textContent, "
            "c.classList.contains('on')])");
    }
    // The label must match the whole text of a chip. If none does, find gives undefined, the click
    // throws and Eval turns that into an exception that fails the test.
    void TapChip(const std::string& label) {
        browser->Eval(
            "[...document.querySelectorAll('.chips .chip')].find((c) => c.textContent === " +
            json(label).dump() + ").click(), 0");
    }
    // Waits for both the selected chip and the end of loading, since a chip can be marked while a
    // spinner is still in the document.
    bool Showing(const std::string& label) {
        return browser->WaitFor(
            "[...document.querySelectorAll('.chips .chip.on')].some((c) => c.textContent === " +
            json(label).dump() + ") && !document.querySelector('.spinner')");
    }
    // Text for failure messages only: the toasts, then the natural width of each picture, where 0
    // means it has not loaded or could not be decoded.
    std::string Seen() {
        return browser
            ->Eval(
                "document.getElementById('toasts').textContent + ' | ' + "
                "[...document.querySelectorAll('.msg img.picture')].map((i) => "
                "i.naturalWidth).join(',')")
            .dump();
    }
    // For the documentation: QV_PAGE_SCREENSHOTS=DIR keeps what the test saw.
    void SaveScreenshot(const std::string& name) {
        // Without the variable, or with an empty one, nothing is captured or written, so ordinary
        // runs leave no files behind.
        const char* folder = std::getenv("QV_PAGE_SCREENSHOTS");
        if (!folder || !*folder)
            return;
        const std::vector<uint8_t> png = browser->ScreenshotPng();
        std::ofstream(std::filesystem::path(folder) / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
    }
};

TEST_F(ChatChannelsTest, TheGamesDefaultChannelStaysInTheListAndReopens) {
    browser->Navigate(PageAddress(service->Port(), "chips-device"));
    ASSERT_TRUE(browser->WaitMessage("qv_ready"));
    ASSERT_EQ(browser->Eval("window.globalReactFunctions.apiAuthAsGuest('Cai')").get<std::string>(),
              "0");
    ASSERT_TRUE(browser->WaitMessage("authorised"));
    // The game names a channel of its own as the default and opens it.
    browser->Eval("window.globalReactFunctions.apiSetDefaultChannel('lobby'), 0");
    // The empty name stands for the default channel set just before, which is why lobby is
    // expected to open.
    browser->Eval("window.globalReactFunctions.apiOpenChannel(''), 0");
    ASSERT_TRUE(Showing("# lobby")) << Chips().dump();
    // Compares labels, order and selection at once: lobby comes after the two other channels and
    // is the only one switched on.
    EXPECT_EQ(Chips(), json::parse(R"([["# general",false],["# help",false],["# lobby",true]])"));

    TapChip("# help");
    ASSERT_TRUE(Showing("# help")) << Chips().dump();
    // Only the selection may move; lobby keeps its place though it is no longer open.
    EXPECT_EQ(Chips(), json::parse(R"([["# general",false],["# help",true],["# lobby",false]])"))
        << "the default channel left the list";

    TapChip("# lobby");
    EXPECT_TRUE(Showing("# lobby")) << Chips().dump();
}

// Hands a file to the page's file picker, as a player choosing it does.
void ChooseFile(CdpBrowser& browser, const std::string& selector, const std::string& path) {
    // Called without returnByValue, unlike Eval, because the file command needs a handle to the
    // live element and not a copy of its value.
    json found =
        browser.Call("Runtime.evaluate",
                     {{"expression", "document.querySelector(" + json(selector).dump() + ")"}});
    const std::string object = found["result"].value("objectId", "");
    // A selector that matches nothing yields null, which has no objectId. ASSERT leaves only this
    // helper, so the calling test goes on after the failure.
    ASSERT_FALSE(object.empty()) << "no " << selector;
    browser.Call("DOM.setFileInputFiles", {{"files", {path}}, {"objectId", object}});
}

TEST_F(ChatChannelsTest, APictureChosenInThePickerIsSentAndShownAndAFakeOneIsRefused) {
    using devserver::social::ChatImage;
    const std::filesystem::path folder = dir / "pictures";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "dot.png", std::ios::binary) << ChatImage::FromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5Erk"
        "Jggg==");
    // The name says PNG but the content is SVG markup, so a check of the file name alone would let
    // it through.
    std::ofstream(folder / "fake.png", std::ios::binary) << "<svg onload=alert(1)></svg>";

    browser->Navigate(PageAddress(service->Port(), "pictures-device"));
    ASSERT_TRUE(browser->WaitMessage("qv_ready"));
    ASSERT_EQ(browser->Eval("window.globalReactFunctions.apiAuthAsGuest('Pia')").get<std::string>(),
              "0");
    ASSERT_TRUE(browser->WaitMessage("authorised"));
    // The game has the permission (on a phone it asks the player first).
    browser->Eval(
        "window.globalReactFunctions.apiSetConfig('{\"attachmentsPermissionStatus\":0}'), 0");
    browser->Eval("window.globalReactFunctions.apiOpenChannel('general'), 0");
    ASSERT_TRUE(Showing("# general"));
    browser->Call("DOM.enable");

    ChooseFile(*browser, "#chat-picture", (folder / "dot.png").string());
    // complete is also true for a picture that failed to load; the natural width of 1 shows that
    // the small picture was really decoded.
    ASSERT_TRUE(browser->WaitFor(
        "[...document.querySelectorAll('.msg img.picture')].some((i) => i.complete && "
        "i.naturalWidth === 1)"))
        << "the picture was not shown";
    // The name in the alternative text is the one given at the guest login above.
    EXPECT_EQ(browser->Eval("document.querySelector('.msg img.picture').alt").get<std::string>(),
              "Picture from Pia");

    ChooseFile(*browser, "#chat-picture", (folder / "fake.png").string());
    EXPECT_TRUE(
        browser->WaitFor("/Picture not sent/.test(document.getElementById('toasts').textContent)"));
    // The count is still 1: the refused file added no picture beside the first one.
    EXPECT_EQ(browser->Eval("document.querySelectorAll('.msg img.picture').length").get<int>(), 1);
    // A picture of a real size: the game's title screen.
    ChooseFile(*browser, "#chat-picture",
               std::filesystem::canonical(std::string(QV_TEST_SOURCE_DIR) +
                                          "/../../media/references/title.png")
                   .string());
    // The width of 1280 tells this picture from the first, which is 1 wide and still in the list.
    EXPECT_TRUE(browser->WaitFor(
        "[...document.querySelectorAll('.msg img.picture')].some((i) => i.complete && "
        "i.naturalWidth === 1280)"))
        << Seen();
    EXPECT_EQ(browser->Eval("document.querySelectorAll('.messages .empty').length").get<int>(), 0)
        << "the empty channel's hint stays under the pictures";
    SaveScreenshot("chat-picture.png");
    browser->Eval("document.querySelector('#me-button').click(), 0");
    ASSERT_TRUE(ScreenSettled(*browser, "Profile"));
    // The title can settle before the avatars have loaded, and the screenshot should show them.
    ASSERT_TRUE(browser->WaitFor("[...document.images].every((i) => i.complete)"));
    SaveScreenshot("profile-avatars.png");
}

TEST_F(ChatChannelsTest, AGameMessageHandedOverAgainUnderItsIdShowsOnce) {
    browser->Navigate(PageAddress(service->Port(), "keyed-device"));
    ASSERT_TRUE(browser->WaitMessage("qv_ready"));
    ASSERT_EQ(browser->Eval("window.globalReactFunctions.apiAuthAsGuest('Kay')").get<std::string>(),
              "0");
    ASSERT_TRUE(browser->WaitMessage("authorised"));
    // What the page posts, and when each post is answered.
    browser->Eval(R"((() => {
      window.chatSends = [];
      window.chatAnswers = 0;
      const real = window.fetch;
      window.fetch = (path, init) => {
        const answer = real(path, init);
        if (String(path).includes('/page/chat/send')) {
          window.chatSends.push(JSON.parse(init.body));
          answer.finally(() => { window.chatAnswers += 1; });
        }
        return answer;
      };
      return 0;
    })())");
    // The game hands line 41 over twice (sent again after a restart), a line
    // an older build saved without an id, and line 42.
    for (const char* args : {"'general', 'gg', 41", "'general', 'gg', 41", "'general', 'gg'",
                             "'general', 'gg', 42"})
        ASSERT_EQ(browser->Eval(std::string("window.globalReactFunctions.apiSendMessage(") + args + ")")
                      .get<std::string>(),
                  "0")
            << args;
    // A keyed line waits in the page until the service answers it, in order;
    // the same key handed over while it waits is not posted twice.
    ASSERT_TRUE(browser->WaitFor("window.chatAnswers === 3")) << "the posts were never answered";
    EXPECT_EQ(browser->Eval("window.chatSends.map((b) => b.message_key ?? null)"),
              json::parse(R"(["msg|keyed-device|41",null,"msg|keyed-device|42"])"));
    EXPECT_EQ(browser->Eval("fetch('/page/chat/history?channel=general', {headers: {Authorization: "
                            "'Bearer ' + localStorage.getItem('qv.session.social-game')}})"
                            ".then((r) => r.json()).then((m) => m.map((x) => x.message))"),
              json::parse(R"(["gg","gg","gg"])"));
}

}  // namespace
}  // namespace testsupport
