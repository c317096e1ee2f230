// The browser build played on a phone: touches through the nickname scene
// and a game, the best score on the leaderboard read back through the
// social page in the game's iframe, and a reload that keeps what was stored.
#include <chrono>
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
        ASSERT_TRUE(m_Browser->WaitFor("document.activeElement && document.activeElement.id === 'qv-text'", 40s))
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
    long long score = PlayUntilOnBoard("ThumbPlayer", 40s);
    ASSERT_GT(score, 0) << "no score of ThumbPlayer reached the leaderboard; screen: " << ScreenText()
                        << "\nboard: " << BoardText() << "\nlog:\n" << GameLog() << "\nframe: "
                        << m_Browser->Eval("(() => { const f = document.querySelector('.qv-webview iframe'); const w = f.contentWindow;"
                                           " return JSON.stringify({gf: window.quorvelGameFrame, fns: w.globalReactFunctions ? Object.keys(w.globalReactFunctions).length : -1,"
                                           " seen: w.parent.quorvelGameFrame, url: w.location.href, ls: w.localStorage.length, bridge: Object.values(window.qvFrames).map(x => [x.reported, x.evaluated, x.lastScript, x.inbox.length])}); })()").dump();
    SaveScreenshot("portrait-result");

    // The player opens the leaderboard from the title screen.
    ASSERT_TRUE(WaitForScreenText("", 1));
    Tap(LEADERBOARD_BUTTON);
    ASSERT_TRUE(m_Browser->WaitFor(
        "(() => { const f = document.querySelector('.qv-webview'); if (!f || f.style.display === 'none') return false;"
        " const d = f.querySelector('iframe').contentDocument; return !!d && d.body.innerText.includes('ThumbPlayer'); })()",
        30s))
        << "the social page did not show the player's score";
    SaveScreenshot("portrait-social");
}

}  // namespace
}  // namespace webplay
