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

    // Taps the middle of the screen at a human's pace (the game runs in real
    // time) until the result board is up: the first tap starts a game, the
    // next ones cut cables until one is cut wrong or the time runs out.
    // Pictures the game once it is under way. False after `limit`.
    bool PlayUntilTheResultBoard(const std::string& shots, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        bool pictured = false;
        while (std::chrono::steady_clock::now() < end) {
            Tap(MIDDLE);
            std::this_thread::sleep_for(150ms);
            const std::string screen = ScreenText();
            if (!pictured && screen.find("BOMB 1-") != std::string::npos) {
                // The pliers have slid a little and the timer runs.
                std::this_thread::sleep_for(700ms);
                SaveScreenshot(shots + "-game");
                pictured = true;
                continue;
            }
            if (screen.find("TAP TO CONTINUE") != std::string::npos) return true;
        }
        return false;
    }

    // The player's best score once the leaderboard holds it; -1 after `limit`.
    long long WaitForBoardScore(const std::string& nickname, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            long long score = BoardScore(nickname);
            if (score > 0) return score;
            std::this_thread::sleep_for(300ms);
        }
        return -1;
    }
};

// A phone held upright, and the same phone turned.
struct Orientation {
    const char* name;
    int width, height;
};
void PrintTo(const Orientation& o, std::ostream* out) { *out << o.name; }
const Orientation PORTRAIT{"portrait", 390, 844};
const Orientation LANDSCAPE{"landscape", 844, 390};

class PlayByTouchInBothOrientations : public PlayByTouchTest, public ::testing::WithParamInterface<Orientation> {};

// Pictures of the title, a game, the result board and the social page over
// the game are taken on the way (QV_WEB_SCREENSHOTS=1).
TEST_P(PlayByTouchInBothOrientations, BestScoreReachesTheLeaderboardAndShowsInTheSocialPage) {
    const Orientation& o = GetParam();
    const std::string shots = o.name;
    if (o.width != 390 || o.height != 844) {
        ASSERT_TRUE(OpenPhone(o.width, o.height)) << m_NoBrowser;
    }
    const std::string nickname = std::string("Thumb") + (o.width > o.height ? "Side" : "Up");
    ASSERT_TRUE(LoadGame()) << "no frame was drawn";
    EnterNickname(nickname);
    ASSERT_TRUE(WaitForScreenText("TAP TO PLAY", 30)) << ScreenText() << "\nlog:\n" << GameLog();
    SaveScreenshot(shots + "-title");

    // A game whose first cut goes wrong scores nothing, and nothing reaches
    // the board: the player taps on to the title and plays again.
    bool scored = false;
    for (int game = 0; game < 5 && !scored; ++game) {
        ASSERT_TRUE(PlayUntilTheResultBoard(shots, 120s)) << "no result board; screen: " << ScreenText()
                                                           << "\nlog:\n" << GameLog();
        scored = ShownNumber(ScreenText(), "Total") > 0;
        if (!scored)
            while (!WaitForScreenText("TAP TO PLAY", 2)) Tap(MIDDLE);
    }
    ASSERT_TRUE(scored) << "five games without a point; screen: " << ScreenText();
    SaveScreenshot(shots + "-result");
    long long score = WaitForBoardScore(nickname, 30s);
    ASSERT_GT(score, 0) << "no score of " << nickname << " reached the leaderboard; screen: " << ScreenText()
                        << "\nboard: " << BoardText() << "\nlog:\n" << GameLog();

    // The player opens the leaderboard from the title screen, once the
    // board of the last game is tapped away.
    while (!WaitForScreenText("LeaderboardButton", 2)) Tap(MIDDLE);
    Tap(LEADERBOARD_BUTTON);
    ASSERT_TRUE(Until(
        "(() => { const f = document.querySelector('.qv-webview'); if (!f || f.style.display === 'none') return false;"
        " const d = f.querySelector('iframe').contentDocument; return !!d && d.body.innerText.includes(" +
            nlohmann::json(nickname).dump() + "); })()",
        30))
        << "the social page did not show the player's score";
    // The page has slid in before it is pictured.
    EXPECT_TRUE(Until("getComputedStyle(document.querySelector('.qv-webview')).transform === 'none' &&"
                      " getComputedStyle(document.querySelector('.qv-webview')).opacity === '1'",
                      5))
        << m_Browser->Eval("(() => { const w = document.querySelector('.qv-webview'); const c = getComputedStyle(w);"
                           " return [w.style.cssText, c.transform, c.opacity, c.display].join(' | '); })()").dump();
    SaveScreenshot(shots + "-social");
}

INSTANTIATE_TEST_SUITE_P(Phone, PlayByTouchInBothOrientations, ::testing::Values(PORTRAIT, LANDSCAPE),
                         [](const ::testing::TestParamInfo<Orientation>& info) {
                             return std::string(info.param.name);
                         });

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

    // What the game wrote is in IndexedDB once its transactions completed (a
    // reload under running writes is the case of the notes, below).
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

// Writes whose IndexedDB transaction the last page did not see complete
// (the tab reloaded under them) are kept in localStorage notes and applied
// by the next page. Here every kept file is turned into such a note and
// taken out of IndexedDB before a reload: the nickname must still be there,
// and the notes must be written back and cleared.
TEST_F(PlayByTouchTest, WritesCutOffByAReloadAreReplayedFromTheirNotes) {
    ASSERT_TRUE(LoadGame()) << "no frame was drawn";
    EnterNickname("NotedPlayer");
    ASSERT_TRUE(WaitForScreenText("TAP TO PLAY", 30)) << ScreenText();
    const auto kept = [this] {
        return m_Browser->Eval(
            "new Promise(r => { const q = indexedDB.open('defusal-data'); q.onsuccess = () => {"
            " const t = q.result.transaction('files').objectStore('files').getAllKeys();"
            " t.onsuccess = () => { q.result.close(); r(t.result.length); }; }; })");
    };
    ASSERT_GT(kept().get<int>(), 0);
    const std::string noted = m_Browser->Eval(
        "new Promise(r => { const q = indexedDB.open('defusal-data'); q.onsuccess = () => {"
        " const tx = q.result.transaction('files', 'readwrite'); const st = tx.objectStore('files'); let n = 0;"
        " st.openCursor().onsuccess = (e) => { const c = e.target.result; if (!c) return;"
        "   const b = new Uint8Array(c.value); let s = ''; for (const x of b) s += String.fromCharCode(x);"
        "   localStorage.setItem('defusal-data-pending:' + c.key, JSON.stringify({n: 0, d: btoa(s)})); n++;"
        "   c.delete(); c.continue(); };"
        " tx.oncomplete = () => { q.result.close(); r(String(n)); }; }; })").get<std::string>();
    ASSERT_NE(noted, "0");
    // The page goes away without a pause of the game: no new write covers the loss.
    m_Browser->Call("Page.reload");
    ASSERT_TRUE(Until("document.documentElement.dataset.firstFrame !== undefined", 30));
    ASSERT_TRUE(WaitForScreenText("TAP TO PLAY", 40)) << ScreenText() << "\nlog:\n" << GameLog();
    EXPECT_FALSE(m_Browser->Eval("document.activeElement && document.activeElement.id === 'qv-text'").get<bool>())
        << "the nickname scene came back: the noted files were not applied";
    EXPECT_TRUE(Until("Object.keys(localStorage).every(k => !k.startsWith('defusal-data-pending:'))", 10))
        << "notes left: " << m_Browser->Eval("JSON.stringify(Object.keys(localStorage))").dump();
    EXPECT_GE(kept().get<int>(), std::stoi(noted)) << "the noted files were not written back to IndexedDB";
}

// A curious player in landscape watches the perfect bot play, then opens
// the leaderboard over the game.
TEST_F(PlayByTouchTest, ThePerfectBotPlaysInLandscape) {
    ASSERT_TRUE(OpenPhone(844, 390)) << m_NoBrowser;
    ASSERT_TRUE(LoadGame("?bot=perfect&nickname=SideBot")) << "no frame was drawn";
    ASSERT_TRUE(Until(
        "(() => { const t = (document.getElementById('qv-screen-text') || {}).textContent || '';"
        " const m = t.match(/SCORE\\n(\\d+)/); return !!m && Number(m[1]) >= 2000; })()",
        90))
        << "the bot cut no two cables; screen: " << ScreenText() << "\nlog:\n" << GameLog();
}

}  // namespace
}  // namespace webplay
