// The browser build played on a phone: touches through the nickname scene
// and a game, the best score on the leaderboard read back through the
// social page in the game's iframe, and a reload that keeps what was stored.
#include <cctype>
#include <chrono>
#include <optional>
#include <thread>

#include "tests/web/play/PhoneBrowser.h"

namespace webplay {
namespace {

using namespace std::chrono_literals;

const CanvasSpot OK_BUTTON{0.5f, 0.5f, -120, 90};
const CanvasSpot LEADERBOARD_BUTTON{1, 0, -172, 64};
const CanvasSpot MIDDLE{0.5f, 0.5f, 0, 0};

class PlayByTouchTest : public PhoneBrowserTest {
protected:
    // Types the nickname into the scene that asks for one and taps OK.
    void EnterNickname(const std::string& nickname) {
        ASSERT_TRUE(Until("document.activeElement && document.activeElement.id === 'qv-text'", 40))
            << "the nickname field never took the focus; screen: " << ScreenText();
        m_Browser->Call("Input.insertText", {{"text", nickname}});
        ASSERT_TRUE(WaitForScreenText(nickname, 10)) << ScreenText();
        Tap(OK_BUTTON);
    }

    // Taps the middle of the screen, a few times a second, until the
    // leaderboard holds a score of the player (each tap starts a game, cuts
    // a cable or ends the board); that score, or -1 after `limit`.
    long long PlayUntilOnBoard(const std::string& nickname, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int taps = 0;
        while (std::chrono::steady_clock::now() < end) {
            Tap(MIDDLE);
            std::this_thread::sleep_for(150ms);  // a human's pace; the game runs in real time
            if (++taps % 10 == 0) {
                long long score = BoardScore(nickname);
                if (score > 0) return score;
            }
        }
        return -1;
    }
};

TEST_F(PlayByTouchTest, BestScoreReachesTheLeaderboardAndShowsInTheSocialPage) {
    ASSERT_TRUE(LoadGame()) << "no frame was drawn";
    SaveScreenshot("portrait-title");
    EnterNickname("ThumbPlayer");
    long long score = PlayUntilOnBoard("ThumbPlayer", 120s);
    ASSERT_GT(score, 0) << "no score of ThumbPlayer reached the leaderboard; screen: " << ScreenText()
                        << "\nboard: " << BoardText() << "\nlog:\n" << GameLog() << "\nframe: "
                        << m_Browser->Eval("(() => { const f = document.querySelector('.qv-webview iframe'); const w = f.contentWindow;"
                                           " return JSON.stringify({gf: window.quorvelGameFrame, fns: w.globalReactFunctions ? Object.keys(w.globalReactFunctions).length : -1,"
                                           " seen: w.parent.quorvelGameFrame, url: w.location.href, ls: w.localStorage.length, bridge: Object.values(window.qvFrames).map(x => [x.reported, x.evaluated, x.lastScript, x.inbox.length])}); })()").dump();
    SaveScreenshot("portrait-result");

    // The player opens the leaderboard from the title screen, once the
    // board of the last game is tapped away.
    while (!WaitForScreenText("LeaderboardButton", 2)) Tap(MIDDLE);
    Tap(LEADERBOARD_BUTTON);
    ASSERT_TRUE(Until(
        "(() => { const f = document.querySelector('.qv-webview'); if (!f || f.style.display === 'none') return false;"
        " const d = f.querySelector('iframe').contentDocument; return !!d && d.body.innerText.includes('ThumbPlayer'); })()",
        30))
        << "the social page did not show the player's score";
    // The page has slid in before it is pictured.
    EXPECT_TRUE(Until("getComputedStyle(document.querySelector('.qv-webview')).transform === 'none' &&"
                      " getComputedStyle(document.querySelector('.qv-webview')).opacity === '1'",
                      5))
        << m_Browser->Eval("(() => { const w = document.querySelector('.qv-webview'); const c = getComputedStyle(w);"
                           " return [w.style.cssText, c.transform, c.opacity, c.display].join(' | '); })()").dump();
    SaveScreenshot("portrait-social");
}

// The number the game shows on the line after `title`; -1 when not shown.
long long ShownNumber(const std::string& screen, const std::string& title) {
    const size_t at = screen.find(title + "\n");
    if (at == std::string::npos) return -1;
    const size_t from = at + title.size() + 1;
    size_t end = from;
    while (end < screen.size() && std::isdigit(static_cast<unsigned char>(screen[end]))) ++end;
    return end > from ? std::stoll(screen.substr(from, end - from)) : -1;
}
long long ShownBest(const std::string& screen) { return ShownNumber(screen, "BEST"); }

TEST_F(PlayByTouchTest, AReloadKeepsTheBestScoreTheNicknameAndAnUnconfirmedReport) {
    ASSERT_TRUE(LoadGame()) << "no frame was drawn";
    EnterNickname("ReloadPlayer");
    // The service hears no report for now: the first one stays unconfirmed.
    m_Browser->Call("Fetch.enable",
                    {{"patterns", nlohmann::json::array({{{"urlPattern", "*/page/leaderboards/report*"}}})}});
    std::optional<nlohmann::json> held;
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (!held && std::chrono::steady_clock::now() < end) {
        Tap(MIDDLE);
        held = m_Browser->WaitEvent([](const nlohmann::json& e) { return e.value("method", "") == "Fetch.requestPaused"; },
                                    150ms);
    }
    ASSERT_TRUE(held) << "no score report went out; screen: " << ScreenText() << "\nlog:\n" << GameLog();
    // The best score is what the held report carries.
    const nlohmann::json report =
        nlohmann::json::parse(held->value("/request/postData"_json_pointer, std::string("{}")), nullptr, false);
    const nlohmann::json sent = report.is_object() ? report.value("score", nlohmann::json()) : nlohmann::json();
    const long long best = sent.is_number() ? sent.get<long long>()
                           : sent.is_string() ? std::stoll(sent.get<std::string>()) : -1;
    ASSERT_GT(best, 0) << held->dump();
    SaveScreenshot("portrait-game");

    // What the game wrote is in IndexedDB once its transactions completed: a
    // tab closed in the moment between is allowed to lose the last write.
    ASSERT_TRUE(Until("Module.qvData.pending === 0", 10)) << "the data folder's writes never completed";
    // The tab is reloaded with the report unanswered; it dies with the page.
    m_Browser->Call("Page.reload");
    m_Browser->Call("Fetch.disable");
    ASSERT_TRUE(Until("document.documentElement.dataset.firstFrame !== undefined", 30));
    // No nickname is asked for again, and the kept report reaches the
    // board without another game.
    ASSERT_TRUE(WaitForScreenText("TAP TO PLAY", 40)) << ScreenText() << "\nlog:\n" << GameLog();
    EXPECT_FALSE(m_Browser->Eval("document.activeElement && document.activeElement.id === 'qv-text'").get<bool>())
        << "the nickname scene came back";
    long long onBoard = -1;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (onBoard < 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(500ms);
        onBoard = BoardScore("ReloadPlayer");
    }
    EXPECT_EQ(onBoard, best) << "board: " << BoardText() << "\nlog:\n" << GameLog();

    // The result board of the next game shows the kept best score (or this
    // game's, should it beat it).
    while (!WaitForScreenText("BEST", 1)) Tap(MIDDLE);
    const std::string board = ScreenText();
    EXPECT_EQ(ShownBest(board), std::max(best, ShownNumber(board, "SCORE")))
        << board << "\nkept: "
        << m_Browser->Eval("new Promise(r => { const q = indexedDB.open('defusal-data'); q.onsuccess = () => {"
                           " const t = q.result.transaction('files').objectStore('files').getAll(); t.onsuccess = () =>"
                           " r(JSON.stringify(t.result.map(v => v.length))); }; })").dump()
        << "\nlog:\n" << GameLog();
}

// A curious player in landscape watches the perfect bot play, then opens
// the leaderboard over the game.
TEST_F(PlayByTouchTest, ThePerfectBotPlaysInLandscape) {
    ASSERT_TRUE(OpenPhone(844, 390)) << m_NoBrowser;
    ASSERT_TRUE(LoadGame("?bot=perfect&nickname=SideBot")) << "no frame was drawn";
    SaveScreenshot("landscape-title");
    ASSERT_TRUE(Until(
        "(() => { const t = (document.getElementById('qv-screen-text') || {}).textContent || '';"
        " const m = t.match(/SCORE\\n(\\d+)/); return !!m && Number(m[1]) >= 2000; })()",
        90))
        << "the bot cut no two cables; screen: " << ScreenText() << "\nlog:\n" << GameLog();
    SaveScreenshot("landscape-game");
}

}  // namespace
}  // namespace webplay
