// The social page in a real headless Chromium against the in-process
// service: the game's functions before ready, before login and after, the
// request replies, the messages, text-only display and the look of the
// leaderboard screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../SocialFixture.h"
#include "CdpBrowser.h"
#include "PageSession.h"
#include "PngImage.h"

namespace testsupport {
namespace {

using nlohmann::json;

// The tests compare these as exact text with what a page function returns, so member order and
// spacing matter as much as the codes. An accepted call answers "0" instead.
const std::string NOT_READY = R"({"success":false,"error":{"code":5}})";
const std::string NOT_AUTHORIZED = R"({"success":false,"error":{"code":2}})";

// Every function of the command catalogue, called as its template calls it.
enum class Needs { Nothing, Ready, Player };
// One row of the catalogue. The arguments are JavaScript source, pasted as they stand between the
// parentheses by Invocation, so string values carry their own single quotes.
struct Call {
    const char* name;
    const char* args;  // after the request id, for requests
    Needs needs;
    bool request;
};
// The ready and login test walks this table in order, once per state of the page, and checks only
// functions that have a row here. The third column decides the expected answer in each state; a
// wrong value there makes the test expect the wrong code or skip the row.
const Call CALLS[] = {
    {"apiOpenLeaderboards", "", Needs::Player, false},
    {"apiOpenAchievements", "", Needs::Player, false},
    {"apiOpenFriends", "", Needs::Player, false},
    {"apiOpenChannel", "'general'", Needs::Player, false},
    {"apiOpenGuilds", "", Needs::Player, false},
    {"apiOpenMyGuild", "", Needs::Player, false},
    {"apiSetSafeArea", "10, 0, 20, 0", Needs::Nothing, false},
    {"apiSendMessage", "'general', 'hello'", Needs::Player, false},
    {"apiQuorvelWasOpened", "", Needs::Ready, false},
    {"apiReportLeaderboardScoresAsync", "'highscores', '1234', 'a%20b'", Needs::Player, true},
    {"apiReportAchievementProgressAsync", "2, 1", Needs::Player, true},
    {"apiAddGuildExperience", "'5'", Needs::Player, false},
    {"apiSetKeyboardOffset", "'0'", Needs::Nothing, false},
    {"apiSetConfig", R"('{"webView": true}')", Needs::Nothing, false},
    {"apiSetDefaultChannel", "'general'", Needs::Ready, false},
    {"apiAuthWithCredentials", "'login', 'password', 'Name'", Needs::Ready, false},
    {"apiAuthAsGuest", "'Name'", Needs::Ready, false},
    {"apiAuthWithCustomId", "'user', 'Name'", Needs::Ready, false},
    {"apiForceLogout", "", Needs::Ready, false},
    {"apiGetGuildInfo", "1", Needs::Player, true},
    {"apiCreateGuild", "'Guild', 'About', 1", Needs::Player, true},
    {"apiJoinGuild", "'1'", Needs::Player, true},
    {"apiLeaveGuild", "", Needs::Player, true},
    {"apiDeleteGuild", "", Needs::Player, true},
    {"apiApproveGuildMember", "'77'", Needs::Player, true},
    {"apiRejectGuildMember", "'77'", Needs::Player, true},
    {"apiSearchForGuilds", "'g'", Needs::Player, true},
    {"apiGetAchievementsInfo", "", Needs::Player, true},
    {"apiGetPlayerPublicInfo", "", Needs::Player, true},
    {"apiGetLeaderboardScores", "'highscores'", Needs::Player, true},
    {"apiJoinPrivateChannel", "'squad', 'Squad'", Needs::Player, true},
    {"apiLeaveAllPrivateChannels", "", Needs::Player, true},
    {"apiGetDefaultAvatars", "", Needs::Player, true},
    {"apiGetGameAvatars", "", Needs::Player, true},
    {"apiSetDisplayName", "'Renamed'", Needs::Player, true},
    {"apiSetAvatar", "3", Needs::Player, true},
    {"apiGetFriends", "0", Needs::Player, true},
    {"apiAddFriend", "'1'", Needs::Player, true},
    {"apiRemoveFriend", "'1'", Needs::Player, true},
};

// Builds the script for one call. With id 107, the apiGetFriends row gives
// "window.globalReactFunctions.apiGetFriends(107, 0)", and apiLeaveGuild, which has no further
// arguments, gives "apiLeaveGuild(107)" without a comma. For rows that are not requests the id is
// dropped.
std::string Invocation(const Call& c, int id) {
    std::string args = c.args;
    if (c.request)
        args = std::to_string(id) + (args.empty() ? "" : ", " + args);
    return std::string("window.globalReactFunctions.") + c.name + "(" + args + ")";
}

// GoogleTest builds a new fixture for each test, so each one starts its own service and browser
// through the base class. The usual order is OpenReady, then Login, then calls through Run, with
// the answers picked out of the browser's message list.
class PageTest : public PageBrowserTest {
protected:
    std::string PageUrl(const std::string& device) const {
        return testsupport::PageAddress(service->Port(), device);
    }
    // Loads the page and waits for qv_ready.
    void OpenReady(const std::string& device) {
        browser->Navigate(PageUrl(device));
        ASSERT_TRUE(browser->WaitMessage("qv_ready")) << "the page never became ready";
    }
    // Works only for scripts that yield a string, since the JSON conversion throws on another
    // type. The page functions fit: they return "0" or an error as JSON text.
    std::string Run(const std::string& script) { return browser->Eval(script).get<std::string>(); }
    // A guest login through the page; the authorised message.
    PageMessage Login(const std::string& name) {
        // The position is taken before the call, so an earlier "authorised" cannot satisfy the
        // wait and one that arrives quickly is not missed.
        const size_t from = browser->Messages().size();
        // Dumping the name as JSON makes it a quoted and escaped JavaScript literal, so names with
        // quotes or markup reach the page unchanged.
        EXPECT_EQ(Run("window.globalReactFunctions.apiAuthAsGuest(" + json(name).dump() + ")"),
                  "0");
        auto authorised = browser->WaitMessage("authorised", from);
        // GoogleTest's ASSERT macros need a function that returns void, so this is an EXPECT, and
        // a login without a message returns an empty PageMessage.
        EXPECT_TRUE(authorised);
        return authorised.value_or(PageMessage{});
    }
    // A selector that matches nothing gives an empty string, just like an element without text,
    // because the empty object's textContent is undefined. Wait for the element first where the
    // difference matters.
    std::string Text(const std::string& selector) {
        return browser
            ->Eval("(document.querySelector(" + json(selector).dump() +
                   ") || {}).textContent || ''")
            .get<std::string>();
    }
};

// Takes the page through three states, held before ready, ready without a player, and logged in,
// and checks the direct answers of the catalogue in each.
TEST_F(PageTest, FunctionsAnswerNotReadyThenNotAuthorizedThenAccept) {
    // Hold the page's first call to the service, so that it stays not ready.
    browser->Call("Fetch.enable", {{"patterns", {{{"urlPattern", "*/page/config*"}}}}});
    // Interception is already on at this point; were the page loaded first, its config request
    // could slip through and the not-ready state would be gone.
    browser->Navigate(PageUrl("device-ready"));
    auto paused = browser->WaitEvent(
        [](const json& e) { return e.value("method", "") == "Fetch.requestPaused"; });
    ASSERT_TRUE(paused);
    // The held request does not tell whether the functions are installed yet, so that is waited
    // for separately.
    ASSERT_TRUE(browser->WaitFor("window.globalReactFunctions !== undefined"));
    // The ids run on through all three passes, so no request id is used twice: the 39 rows take
    // 100 to 138 and the next pass starts at 139.
    int id = 100;
    for (const Call& c : CALLS) {
        ASSERT_EQ(browser->Eval("typeof window.globalReactFunctions." + std::string(c.name)),
                  "function")
            << c.name;
        const std::string got = Run(Invocation(c, id++));
        // Readiness is checked before login: rows that need a player also answer code 5 here, not
        // code 2.
        EXPECT_EQ(got, c.needs == Needs::Nothing ? "0" : NOT_READY) << c.name;
    }
    // A zero timeout only looks at what has already arrived, which shows that the page was still
    // held during the whole pass.
    EXPECT_FALSE(browser->WaitMessage("qv_ready", 0, std::chrono::milliseconds(0)));

    browser->Call("Fetch.continueRequest", {{"requestId", (*paused)["requestId"]}});
    ASSERT_TRUE(browser->WaitMessage("qv_ready"));
    for (const Call& c : CALLS) {
        // Rows that need only readiness are left out because they include the login functions, and
        // a login here would spoil the expected code 2 for the rows after it.
        if (c.needs != Needs::Player)
            continue;
        EXPECT_EQ(Run(Invocation(c, id++)), NOT_AUTHORIZED) << c.name;
    }

    Login("Tester");
    for (const Call& c : CALLS) {
        // Requests are left to the next but one test, which also checks their replies.
        // apiForceLogout is not reached either, as it needs only readiness, so the session lasts
        // through the loop.
        if (c.needs != Needs::Player || c.request)
            continue;
        EXPECT_EQ(Run(Invocation(c, id++)), "0") << c.name;
    }
}

TEST_F(PageTest, GuestLoginSendsAuthorisedAfterReady) {
    OpenReady("device-guest");
    const PageMessage authorised = Login("Alice");
    EXPECT_EQ(authorised.args["name"], "Alice");
    EXPECT_FALSE(authorised.args["quorvel_id"].get<std::string>().empty());
    const auto messages = browser->Messages();
    ASSERT_FALSE(messages.empty());
    // Being first in the list, "qv_ready" came before "authorised".
    EXPECT_EQ(messages.front().action, "qv_ready");

    // The session lives in the page's storage: a reload logs in by itself.
    browser->Navigate("about:blank");
    // Counted after the first page is left, so the "authorised" of the first login cannot pass for
    // the one expected after the reload.
    const size_t from = browser->Messages().size();
    // The address is unchanged and its data sits behind the "#", so going there directly could
    // count as a move within the same document. Coming from the blank page makes it a full load.
    browser->Navigate(PageUrl("device-guest"));
    auto again = browser->WaitMessage("authorised", from);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->args["quorvel_id"], authorised.args["quorvel_id"]);
    // A missing entry reads as null in JavaScript; the empty string in its place keeps the
    // conversion to std::string valid and lets the length check report it.
    const std::string token = browser->Eval("localStorage.getItem('qv.session.social-game') || ''");
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(browser->Eval("location.href.includes(" + json(token).dump() + ")"), false);
}

TEST_F(PageTest, EveryRequestIsAnsweredOnceWithItsRecord) {
    const std::string friendToken = Guest("device-friend", "Fred");
    const std::string friendId = IdOf(friendToken);
    OpenReady("device-requests");
    Login("Rita");

    // The "#" in a call marks where the request id goes. Each call needs one, as replacing at a
    // position that was not found throws.
    struct Case {
        std::string call;
        bool success;
        std::vector<std::string> dataKeys;  // members of data; empty: no data
    };
    // The order matters, since the cases share one player and one service. Guild 1 is unknown
    // until apiCreateGuild has run, the search for "kni" relies on "Knights", the friend is added
    // before being removed, and apiDeleteGuild fails because the player has just left the guild.
    const std::vector<Case> cases = {
        {"apiGetPlayerPublicInfo(#)", true, {"quorvel_id", "display_name", "avatar_url"}},
        {"apiGetLeaderboardScores(#, 'highscores')",
         true,
         {"leaderboard_name", "leaderboard_id", "rank", "score", "records", "friends",
          "guildMates"}},
        {"apiGetLeaderboardScores(#, 'nope')", false, {}},
        {"apiGetAchievementsInfo(#)", true, {"achievements", "scores"}},
        {"apiGetDefaultAvatars(#)", true, {"avatars_info", "remote_url"}},
        {"apiGetGameAvatars(#)", true, {"avatars_info", "remote_url"}},
        {"apiGetGuildInfo(#, 1)", false, {}},
        {"apiCreateGuild(#, 'Knights', 'Brave', 1)", true, {}},
        {"apiGetGuildInfo(#, 1)", true, {"general_data", "info", "members"}},
        {"apiSearchForGuilds(#, 'kni')", true, {"guilds"}},
        {"apiJoinGuild(#, '999')", false, {}},
        {"apiApproveGuildMember(#, '999')", false, {}},
        {"apiRejectGuildMember(#, '999')", false, {}},
        {"apiJoinPrivateChannel(#, 'squad', 'Squad')", true, {}},
        {"apiLeaveAllPrivateChannels(#)", true, {}},
        {"apiSetDisplayName(#, 'Rita R')", true, {}},
        {"apiSetAvatar(#, 4)", true, {}},
        {"apiAddFriend(#, '" + friendId + "')", true, {}},
        {"apiGetFriends(#, 1)", true, {}},
        {"apiRemoveFriend(#, '" + friendId + "')", true, {}},
        {"apiReportLeaderboardScoresAsync(#, 'highscores', '77', '')", true, {}},
        {"apiReportAchievementProgressAsync(#, 2, 3)", true, {}},
        {"apiLeaveGuild(#)", true, {}},
        {"apiDeleteGuild(#)", false, {}},
    };
    int next = 10;
    for (const Case& c : cases) {
        const int id = next++;
        std::string call = c.call;
        call.replace(call.find('#'), 1, std::to_string(id));
        const size_t from = browser->Messages().size();
        // Cases that end in failure are also accepted with "0"; their error comes only in the
        // reply.
        ASSERT_EQ(Run("window.globalReactFunctions." + call), "0") << call;
        auto reply = browser->WaitReply(id, from);
        ASSERT_TRUE(reply) << call;
        EXPECT_EQ(reply->args["success"], c.success) << call << " " << reply->args.dump();
        if (!c.success) {
            EXPECT_TRUE(reply->args["error"]["code"].is_number_integer()) << call;
        }
        // No keys means that data is not looked at, not that it is absent: apiGetFriends does
        // return data, an array that is checked after the loop.
        if (c.dataKeys.empty())
            continue;
        ASSERT_TRUE(reply->args.contains("data")) << call;
        json keys = json::array();
        for (auto& [k, v] : reply->args["data"].items())
            keys.push_back(k);
        // Equal counts together with each expected key being present mean that the record has
        // exactly these members.
        EXPECT_EQ(keys.size(), c.dataKeys.size()) << call << " " << keys.dump();
        for (const auto& k : c.dataKeys)
            EXPECT_TRUE(reply->args["data"].contains(k)) << call << " lacks " << k;
    }
    // Data of the friends list: an array of public records.
    const size_t from = browser->Messages().size();
    // The cases above removed this friend again, so he is added once more, and the reply is
    // awaited before the list is requested.
    Run("window.globalReactFunctions.apiAddFriend(500, '" + friendId + "')");
    ASSERT_TRUE(browser->WaitReply(500, from));
    Run("window.globalReactFunctions.apiGetFriends(501, 1)");
    auto friends = browser->WaitReply(501, from);
    ASSERT_TRUE(friends);
    ASSERT_EQ(friends->args["data"].size(), 1u);
    // The avatar address is copied from the reply, so its value is left open, while a wrong id, a
    // wrong name or an extra member fails.
    EXPECT_EQ(friends->args["data"][0],
              json({{"quorvel_id", friendId},
                    {"display_name", "Fred"},
                    {"avatar_url", friends->args["data"][0]["avatar_url"]}}));
    // Exactly one reply per id.
    std::map<int, int> replies;
    // Counting over the whole message list also finds a second reply that came long after its
    // request. Replies without an id are gathered under -1.
    for (const PageMessage& m : browser->Messages())
        if (m.action == "request_reply")
            ++replies[m.args.value("id", -1)];
    for (const auto& [rid, count] : replies)
        EXPECT_EQ(count, 1) << "id " << rid;
}

TEST_F(PageTest, AScoreReportShowsOnTheLeaderboardAndARepeatCountsOnce) {
    OpenReady("device-score");
    Login("Scorer");
    size_t from = browser->Messages().size();
    ASSERT_EQ(Run("window.globalReactFunctions.apiReportLeaderboardScoresAsync(7, 'highscores', "
                  "'4200', '')"),
              "0");
    auto first = browser->WaitReply(7, from);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->args, json({{"id", 7}, {"success", true}}));
    // The game repeats an unconfirmed report with the same id.
    from = browser->Messages().size();
    ASSERT_EQ(Run("window.globalReactFunctions.apiReportLeaderboardScoresAsync(7, 'highscores', "
                  "'4200', '')"),
              "0");
    // The first reply carries the same id, so without the new starting position this wait would be
    // met by the old message.
    auto repeat = browser->WaitReply(7, from);
    ASSERT_TRUE(repeat);
    EXPECT_EQ(repeat->args, first->args);

    ASSERT_EQ(Run("window.globalReactFunctions.apiOpenLeaderboards()"), "0");
    ASSERT_TRUE(browser->WaitFor("document.querySelector('#rows .row.me')"));
    // Were the repeat added to the first report, 8,400 would show here. The page groups the
    // digits, hence the comma, and the only player with a score has rank 1.
    EXPECT_EQ(Text("#my-score"), "4,200");
    EXPECT_EQ(Text("#my-rank"), "#1");
    EXPECT_EQ(Text("#rows .row.me .name"), "Scorer");
    EXPECT_EQ(Text("#rows .row.me .value"), "4,200");
}

TEST_F(PageTest, AchievementMessagesOfOneTurnArriveInOrder) {
    OpenReady("device-ach");
    Login("Achiever");
    const size_t from = browser->Messages().size();
    ASSERT_EQ(Run("window.globalReactFunctions.apiReportAchievementProgressAsync(3, 1, 1)"), "0");
    ASSERT_TRUE(browser->WaitReply(3, from));
    std::vector<std::string> actions;
    for (size_t i = from; i < browser->Messages().size(); ++i)
        actions.push_back(browser->Messages()[i].action);
    // The reply is expected last, so once it has arrived the two messages before it must be in the
    // list as well.
    EXPECT_EQ(actions,
              (std::vector<std::string>{"ach_completed", "rank_changed", "request_reply"}));
    EXPECT_EQ(browser->Messages()[from].args["name"], "First defuse");
    EXPECT_EQ(browser->Messages()[from + 1].args["current_rank_name"], "Cadet");
}

TEST_F(PageTest, APlayersNameIsShownAsText) {
    // Two probes in one name: browsers do not run script elements inserted through innerHTML, but
    // they do fire onerror for a picture that fails to load. Each sets the same global to a
    // different number.
    const std::string evil = "<img src=x onerror=__pwned=2><script>__pwned=1</script>";
    OpenReady("device-evil");
    Login(evil);
    const size_t from = browser->Messages().size();
    ASSERT_EQ(
        Run("window.globalReactFunctions.apiReportLeaderboardScoresAsync(1, 'highscores', '10', '')"),
        "0");
    // The board is opened once the report is in: a board read before it
    // would rightly show no row of this player.
    ASSERT_TRUE(browser->WaitReply(1, from));
    Run("window.globalReactFunctions.apiOpenLeaderboards()");
    ASSERT_TRUE(browser->WaitFor("document.querySelector('#rows .row.me')"));
    EXPECT_EQ(Text("#rows .row.me .name"), evil);
    // Only a picture with the name's own source counts, so other pictures in the rows do not
    // disturb the check.
    EXPECT_EQ(
        browser->Eval("document.querySelectorAll('#rows script, #rows img[src=\"x\"]').length"), 0);
    EXPECT_EQ(browser->Eval("typeof window.__pwned"), "undefined");
}

TEST_F(PageTest, TheLeaderboardScreenLooksAsItShould) {
    // A fixed field of players, created in a fixed order on a fresh database.
    const std::vector<std::pair<std::string, int>> field = {{"Maverick", 9800},
                                                            {"Zoe the Bold", 7350},
                                                            {"Kilo", 6100},
                                                            {"Pixel", 3900},
                                                            {"Nova", 2500}};
    // These players are created and report directly at the service, without the page, so the
    // browser's storage holds no session when Alice logs in.
    for (size_t i = 0; i < field.size(); ++i) {
        const std::string t = Guest("seed-" + std::to_string(i), field[i].first);
        Post("/page/leaderboards/report",
             {{"leaderboard_id", "highscores"}, {"score", std::to_string(field[i].second)}}, t);
    }
    OpenReady("device-shot");
    Login("Alice");
    Run("window.globalReactFunctions.apiReportLeaderboardScoresAsync(1, 'highscores', '4200', '')");
    ASSERT_TRUE(browser->WaitReply(1));
    Run("window.globalReactFunctions.apiOpenLeaderboards()");
    // Five seeded players and Alice make six rows, and her 4200 falls between 6100 and 3900. A
    // picture that failed to load also counts as complete, but has no natural width, so both
    // conditions are needed before the screenshot.
    ASSERT_TRUE(
        browser->WaitFor("document.querySelectorAll('#rows .row').length === 6 && "
                         "[...document.images].every((i) => i.complete && i.naturalWidth > 0)"));
    const auto png = browser->ScreenshotPng();
    auto shot = PngImage::Decode(png);
    ASSERT_TRUE(shot);
    // The size given to the browser at launch, with one picture pixel per page pixel; a reference
    // of another size would count as wholly different.
    EXPECT_EQ(shot->width, 390);
    EXPECT_EQ(shot->height, 844);

    const std::string reference = std::string(QV_TEST_SOURCE_DIR) + "/reference/leaderboard.png";
    const std::string actual = std::filesystem::temp_directory_path() / "qv-leaderboard-actual.png";
    // Saved before the comparison, so that a failed run leaves the picture behind to look at. The
    // name is fixed, so the next run overwrites it.
    PngImage::Save(actual, png);
    // Only the exact value "1" rewrites the reference. The test then ends as skipped rather than
    // passed, since nothing was compared.
    if (const char* update = std::getenv("QV_UPDATE_REFERENCE");
        update && std::string(update) == "1") {
        ASSERT_TRUE(PngImage::Save(reference, png));
        GTEST_SKIP() << "reference written to " << reference;
    }
    auto expected = PngImage::Load(reference);
    ASSERT_TRUE(expected) << "no reference at " << reference
                          << " (QV_UPDATE_REFERENCE=1 writes it)";
    // Font rasterising may differ a little between machines; layout,
    // colours and content may not.
    const double share = shot->DifferingShare(*expected, 40);
    // A pixel counts as different when its largest channel difference is above 40. Of the 390 x
    // 844 = 329,160 pixels, up to 6,583 may differ.
    EXPECT_LT(share, 0.02) << "the screen differs from the reference in " << share * 100
                           << "% of its pixels; see " << actual;
}

}  // namespace
}  // namespace testsupport
