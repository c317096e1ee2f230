// Page messages through the scripted page: login, logout, events, page
// requests, links, the close button, window actions, and messages from
// pages that are not the Quorvel page.
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/PopupButtons.h"
#include "quorvel/client/core/TextForms.h"
#include "quorvel/engine/device/Device.h"
#include "quorvel/engine/store/FilePrefs.h"

using namespace quorvel;
using clienttest::ClientTest;

namespace {

using clienttest::P;
/// A text as it stands inside a quoted slot of a command.
std::string Js(const std::string& text) { return TextForms::EscapeJavaScript(text); }

class PageDispatchTest : public ClientTest {
protected:
    /// A started client whose page has loaded but is not ready, so that
    /// every queued command stays in the queue to be read.
    quorvel::engine::ScriptedWebView& Loaded() {
        auto& page = Start();
        RunFrames(1);
        return page;
    }
    // Returns copies of the texts as they are now, so a list taken earlier does not change when
    // later messages queue more.
    std::vector<std::string> Codes() {
        std::vector<std::string> out;
        for (auto& c : System().GetQueue()) out.push_back(c->Code());
        return out;
    }
};

// The order matters to handlers: while OnPlayerAuthorized runs, IsAuthorized() still says false,
// and it turns true only after the whole sequence.
TEST_F(PageDispatchTest, AuthorisedSendsSettingsThenRaisesThenTheChannelThenSetsTheFlag) {
    auto config = MakeConfig();
    config->DefaultChannel = "announcements";
    auto& page = Start(config);
    RunFrames(1);
    std::vector<bool> seenInside;
    std::string name;
    Events::OnPlayerAuthorized += [&](const AuthorizedEvent& e) {
        seenInside.push_back(QuorvelSystem::IsAuthorized());
        name = e.Name();
    };
    page.DispatchMessage(R"(quorvel://authorised?{"quorvel_id":"q1","name":"Ann"})");
    // No permission status is stored in this test, and -2 is what goes to the page in that case.
    EXPECT_EQ(Codes(), (std::vector<std::string>{P + "apiSetConfig('" + Js(R"({"webView": true})") + "');",
                                                 P + "apiSetConfig('" + Js(R"({"attachmentsPermissionStatus": -2})") + "');",
                                                 P + "apiSetDefaultChannel('announcements');"}));
    EXPECT_EQ(seenInside, std::vector<bool>{false});
    EXPECT_EQ(name, "Ann");
    EXPECT_TRUE(QuorvelSystem::IsAuthorized());

    int loggedOut = 0;
    Events::OnPlayerLoggedOut += [&] { ++loggedOut; };
    page.DispatchMessage("quorvel://logged_out");
    EXPECT_EQ(loggedOut, 1);
    EXPECT_FALSE(QuorvelSystem::IsAuthorized());
}

// The status is read from the store at login, so the value saved here appears in the second
// settings command in place of -2.
TEST_F(PageDispatchTest, TheStoredPermissionStatusGoesWithEachLogin) {
    quorvel::engine::FilePrefs::Instance().SetInt("ExtStoragePermissionStatus", -4);
    auto& page = Loaded();
    page.DispatchMessage("quorvel://authorised?{}");
    ASSERT_GE(Codes().size(), 2u);
    EXPECT_EQ(Codes()[1], P + "apiSetConfig('" + Js(R"({"attachmentsPermissionStatus": -4})") + "');");
}

// Three spellings of the arguments have to work: plain JSON, JSON after a "/" that follows the
// action, and percent-encoded JSON, where the last message reads {"current_rank_index":3}.
TEST_F(PageDispatchTest, EventsCarryTheirRecords) {
    auto& page = Loaded();
    NewMessageEvent message;
    FriendEvent request;
    RankChangedEvent rank;
    Events::OnNewMessageReceived += [&](const NewMessageEvent& e) { message = e; };
    Events::OnNewFriendRequest += [&](const FriendEvent& e) { request = e; };
    Events::OnRankChanged += [&](const RankChangedEvent& e) { rank = e; };
    page.DispatchMessage(R"(quorvel://new_message?{"sender_name":"Bo","placement":5,"message":"hi"})");
    page.DispatchMessage(R"(quorvel://new_friend_request/?{"friend_id":"f9"})");
    page.DispatchMessage("quorvel://rank_changed?%7B%22current_rank_index%22%3A3%7D");
    EXPECT_EQ(message.Placement(), EventPlacement::PrivateChannel);
    EXPECT_EQ(message.Message(), "hi");
    EXPECT_EQ(request.FriendId(), "f9");
    EXPECT_EQ(rank.CurrentRankIndex(), 3);

    // A letter-case variant is another action, and is ignored.
    message = {};
    page.DispatchMessage(R"(quorvel://New_Message?{"message":"no"})");
    EXPECT_EQ(message.Message(), "");
}

// An exception from a game's handler and arguments that do not parse both stop at the dispatcher.
// They are logged, and neither reaches the frame loop.
TEST_F(PageDispatchTest, BrokenArgumentsOrAThrowingHandlerAreLoggedAndGoNoFurther) {
    auto& page = Loaded();
    Events::OnPlayerNameChanged += [](const RenamedEvent&) { throw std::runtime_error("handler failed"); };
    quorvel::engine::LogCapture log;
    page.DispatchMessage("quorvel://renamed?{}");
    page.DispatchMessage("quorvel://friend_accepted?{oops");
    EXPECT_TRUE(log.Contains("handler failed"));
    EXPECT_TRUE(log.Contains("not valid JSON"));
    RunFrames(2);  // the frame goes on
}

// The page gives each question a sys_id and finds the answer by it, so the id must come back
// unchanged. The answers pile up in the queue, which is why the checks read positions 0, 1 and 2.
TEST_F(PageDispatchTest, PageRequestsAnswerThroughRequestReply) {
    auto& page = Loaded();
    // Nobody listens to OnNewGuildRequest yet, and a question without a handler is answered with
    // success.
    page.DispatchMessage(R"(quorvel://ask_new_guild?{"name":"G","sys_id":"s1"})");
    ASSERT_EQ(Codes().size(), 1u);
    EXPECT_EQ(Codes()[0], P + "requestReply('s1', '" + Js(R"({"success": 1})") + "');");

    // The text a handler returns is a refusal: it goes to the page as the message of an error with
    // code 1.
    Events::OnNewGuildRequest += [](const AskNewGuildEvent& e) { return "No guild named " + e.Name(); };
    page.DispatchMessage(R"(quorvel://ask_new_guild?{"name":"G","sys_id":"s2"})");
    EXPECT_EQ(Codes()[1], P + "requestReply('s2', '" +
                              Js(R"({"success": 0, "error": {"code":1, "message": "No guild named G"}})") + "');");

    int clicked = 0;
    // The buttons get their ids from the order in which they were added, starting at 0. They must
    // be kept after the reply, because the click arrives in a later message that names only the
    // id.
    Events::OnPopupOpened += [&](const PopupAppearedEvent&) {
        auto buttons = PopupButtons::Create();
        buttons->AddButton("Invite", [&] { ++clicked; }, ButtonType::Success);
        buttons->AddButton("Block", nullptr, ButtonType::Danger);
        return buttons;
    };
    page.DispatchMessage(R"(quorvel://popup_appeared?{"sys_id":"s3"})");
    EXPECT_EQ(Codes()[2], P + "requestReply('s3', '" +
                              Js(R"({"success": 1, "data":{"buttons": [{"id":0, "title":"Invite", "type":"Success"},)"
                                 R"({"id":1, "title":"Block", "type":"Danger"}]}})") +
                              "');");
    page.DispatchMessage(R"(quorvel://popup_button_clicked?{"button_id":0})");
    // No button has id 7, so this click must be ignored, and the count stays at 1.
    page.DispatchMessage(R"(quorvel://popup_button_clicked?{"button_id":7})");
    EXPECT_EQ(clicked, 1);
}

// The address arrives percent-encoded and is decoded before it is judged and opened. A file
// address and an empty one never reach the opener.
TEST_F(PageDispatchTest, LinksOpenOnlyOnTheWebAndTheCloseButtonTakesOnlyImages) {
    auto& page = Loaded();
    std::vector<std::string> opened;
    quorvel::engine::Device::SetUrlOpener([&](const std::string& u) {
        opened.push_back(u);
        return true;
    });
    page.DispatchMessage(R"(quorvel://open_url?{"url":"https%3A%2F%2Fexample.org%2Fa%3Fb%3D1"})");
    page.DispatchMessage(R"(quorvel://open_url?{"url":"file%3A%2F%2F%2Fetc%2Fpasswd"})");
    page.DispatchMessage(R"(quorvel://open_url?{"url":""})");
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/a?b=1"});

    const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    page.DispatchMessage(R"(quorvel://close_button_icon?{"image":")" + png + R"("})");
    EXPECT_EQ(page.closeButtonImage(), png);
    quorvel::engine::LogCapture log;
    page.DispatchMessage(R"(quorvel://close_button_icon?{"image":"not*base64"})");
    page.DispatchMessage(R"(quorvel://close_button_icon?{"image":"aGVsbG8gd29ybGQ="})");  // text, not an image
    EXPECT_EQ(page.closeButtonImage(), png) << "bad data leaves the old image";
    // One warning for each of the two bad images.
    EXPECT_EQ(log.Texts(quorvel::engine::LogLevel::Warning).size(), 2u);
    // The colour travels in the field "image" too, just like the picture.
    page.DispatchMessage(R"(quorvel://close_button_color?{"image":"#FF8800"})");
    EXPECT_EQ(page.closeButtonColor(), "#FF8800");
}

// One message may carry both wishes, and both are carried out: the window closes and the start
// address is loaded again.
TEST_F(PageDispatchTest, ActionExitHidesAndRetryReloadsTheStartAddress) {
    auto& page = Loaded();
    // The window has to be open first, otherwise neither hiding it nor the closed event could be
    // seen.
    QuorvelSystem::OpenQuorvel();
    ASSERT_TRUE(page.shown());
    int closed = 0;
    Events::OnQuorvelClosed += [&] { ++closed; };
    // Counted before the message, so that the reload shows as exactly one more load.
    size_t loads = page.Loads().size();
    page.DispatchMessage(R"(quorvel://action?{"exit":true,"retry":true})");
    EXPECT_FALSE(page.shown());
    EXPECT_FALSE(System().WebViewVisible());
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(page.Loads().size(), loads + 1);
    EXPECT_EQ(page.Loads().back(), page.startUrl);
}

// Who may send is decided by the page that is loaded at the moment, not by the web view. After a
// move to another address, a login message neither queues settings nor sets the flag.
TEST_F(PageDispatchTest, OnlyTheQuorvelPageAndTheErrorPageMaySendMessages) {
    auto& page = Loaded();
    page.Load("http://evil.test/page");
    quorvel::engine::LogCapture log;
    page.DispatchMessage(R"(quorvel://authorised?{})");
    page.DispatchMessage(R"(quorvel://open_url?{"url":"https://x.test"})");
    EXPECT_TRUE(Codes().empty());
    EXPECT_FALSE(QuorvelSystem::IsAuthorized());
    // Two messages were refused, but the warning comes only once, so a chatty page cannot flood
    // the log.
    EXPECT_EQ(log.Texts(quorvel::engine::LogLevel::Warning).size(), 1u) << "logged once";

    page.RaisePageError(-6, "unreachable");  // shows the local error page
    page.DispatchMessage(R"(quorvel://action?{"retry":true})");
    EXPECT_EQ(page.Loads().back(), page.startUrl) << "the error page's retry is honoured";
}

// A stored -2 is treated like no stored status: the permission is requested. A stored 0 or -4 is
// sent straight to the page, but force turns -4 into a new request. With -7 even force asks for
// nothing.
TEST_F(PageDispatchTest, AttachmentPermissionFollowsTheStoredStatus) {
    auto& page = Loaded();
    struct Case {
        int stored;  // 1: none stored
        bool force;
        bool requests;
        const char* sent;  // null: nothing sent at once
    } cases[] = {{0, false, false, "0"},  {-2, false, true, nullptr}, {1, false, true, nullptr},
                 {-4, false, false, "-4"}, {-4, true, true, nullptr},  {-7, true, false, nullptr}};
    // The answer every request in this test gets, so each row that requests must end with -4 both
    // in the queue and in the store.
    quorvel::engine::Settings::Set("permission_result", "-4");
    for (const auto& c : cases) {
        // Each row sets its own starting status, because a request in an earlier row has left -4
        // in the store.
        if (c.stored == 1) quorvel::engine::FilePrefs::Instance().DeleteKey("ExtStoragePermissionStatus");
        else quorvel::engine::FilePrefs::Instance().SetInt("ExtStoragePermissionStatus", c.stored);
        // The queue is never emptied here, since the page is not ready, so each row is judged by
        // how much it adds.
        size_t before = Codes().size();
        System().OnAttachmentPermissionAsked(c.force);
        auto codes = Codes();
        if (c.sent) {
            ASSERT_EQ(codes.size(), before + 1) << c.stored;
            EXPECT_EQ(codes.back(),
                      P + "apiSetConfig('" + Js(std::string(R"({"attachmentsPermissionStatus": )") + c.sent + "}") + "');");
        } else {
            EXPECT_EQ(codes.size(), before) << c.stored;
        }
        RunFrames(1);  // the permission service answers on a later frame
        if (c.requests) {
            // Rows that request send nothing at once, so the one extra command is the answer of
            // the permission service.
            ASSERT_EQ(Codes().size(), before + 1) << c.stored;
            EXPECT_EQ(Codes().back(), P + "apiSetConfig('" + Js(R"({"attachmentsPermissionStatus": -4})") + "');");
            EXPECT_EQ(quorvel::engine::FilePrefs::Instance().GetInt("ExtStoragePermissionStatus"), -4);
        }
        (void)page;
    }
}

}  // namespace
