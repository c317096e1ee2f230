// The phone fixture of the browser build's tests.
#include "tests/web/play/PhoneBrowser.h"

#include <cstdlib>
#include <fstream>
#include <thread>

namespace webplay {

using nlohmann::json;

namespace {
// Only the exact value "true" counts; CI=1 is treated as a developer's machine. The null check
// comes first because a std::string cannot be built from a null pointer.
bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}
}  // namespace

// A missing build or browser fails the test in CI, where a skip could go unnoticed, and skips it
// elsewhere. FAIL and GTEST_SKIP return from here at once, and GoogleTest still calls TearDown, so
// later members may be unset there.
void PhoneBrowserTest::SetUp() {
    const std::filesystem::path play = QV_WEB_PLAY_DIR;
    if (!std::filesystem::exists(play / "defusal.wasm")) {
        if (InCi()) FAIL() << "the browser build is missing in " << play << " (make web)";
        GTEST_SKIP() << "the browser build is not built (make web)";
    }
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/qv-webplay-XXXXXX";
    m_Data = ::mkdtemp(pattern);
    // Each test gets its own service on its own data folder, so scores and nicknames of one test
    // do not reach another.
    m_Service = std::make_unique<testsupport::ServiceProcess>(
        QV_DEVSERVER_BINARY,
        std::vector<std::string>{"--host", "127.0.0.1", "--data", (m_Data / "service").string(), "--games",
                                 QV_GAMES_FILE, "--access-log", "off"},
        std::map<std::string, std::string>{{"QUORVEL_PLAY_DIR", play.string()}});
    // Port 0 marks a service that did not come up; its first output line is then the message.
    ASSERT_NE(m_Service->port(), 0) << m_Service->firstLine;
    if (!OpenPhone()) {
        if (InCi()) FAIL() << "Chromium is required in CI: " << m_NoBrowser;
        GTEST_SKIP() << m_NoBrowser;
    }
}

void PhoneBrowserTest::TearDown() {
    // The browser goes before the service it talks to, and the folder last, when the service that
    // uses it has been stopped.
    m_Browser.reset();
    if (m_Service) m_Service->Stop();
    // With an error code remove_all reports a failure there instead of throwing out of the
    // teardown.
    std::error_code ec;
    if (!m_Data.empty()) std::filesystem::remove_all(m_Data, ec);
}

// On a second call the new browser is launched before the assignment destroys the old one. If the
// launch fails, m_Browser is null, so callers must check the result before using it.
bool PhoneBrowserTest::OpenPhone(int width, int height) {
    std::string why;
    // WebGL 2 without a GPU is SwiftShader's; sound plays to no device.
    m_Browser = testsupport::CdpBrowser::Launch(
        width, height, why, {"--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
                             "--autoplay-policy=no-user-gesture-required"});
    if (!m_Browser) {
        m_NoBrowser = why;
        return false;
    }
    // Width and height are CSS pixels; at a scale factor of 3, 390 x 844 is drawn as 1170 x 2532
    // device pixels.
    m_Browser->Call("Emulation.setDeviceMetricsOverride",
                    {{"width", width}, {"height", height}, {"deviceScaleFactor", 3}, {"mobile", true}});
    m_Browser->Call("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 5}});
    return true;
}

// The deadline is looked at only after a wait has failed, so there is at least one wait, and the
// total can overrun. With 8 seconds, the first wait ends at 5, the second at about 10, and only
// then comes false.
bool PhoneBrowserTest::Until(const std::string& expression, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (true) {
        if (m_Browser->WaitFor(expression, std::chrono::seconds(5))) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
    }
}

// The query is appended as given, so it has to bring its own question mark, as in "?bot=perfect".
bool PhoneBrowserTest::LoadGame(const std::string& query) {
    m_Browser->Navigate(base() + "/play/" + query);
    return Until("document.documentElement.dataset.firstFrame !== undefined", 30);
}

void PhoneBrowserTest::Tap(double x, double y) {
    m_Browser->Call("Input.dispatchTouchEvent",
                    {{"type", "touchStart"}, {"touchPoints", json::array({{{"x", x}, {"y", y}}})}});
    // A touchEnd lists the points still down, so an empty array lifts the finger.
    m_Browser->Call("Input.dispatchTouchEvent", {{"type", "touchEnd"}, {"touchPoints", json::array()}});
}

void PhoneBrowserTest::Tap(const CanvasSpot& spot) {
    // The same placement as the engine's: anchors in the safe area, offsets
    // in canvas units scaled to fit 1280 x 720 into it (turned when upright).
    json box = m_Browser->Eval(
        "(() => { const s = getComputedStyle(document.getElementById('qv-safe-area'));"
        " return [innerWidth, innerHeight, parseFloat(s.paddingTop) || 0, parseFloat(s.paddingRight) || 0,"
        " parseFloat(s.paddingBottom) || 0, parseFloat(s.paddingLeft) || 0]; })()");
    // The box holds width, height, then the top, right, bottom and left insets; here the side
    // insets come off the width.
    const double w = box[0].get<double>() - box[3].get<double>() - box[5].get<double>();
    const double h = box[1].get<double>() - box[2].get<double>() - box[4].get<double>();
    // Upright, the canvas measures swap. For 390 x 844 without insets the scale is min(390 / 720,
    // 844 / 1280), about 0.54. A spot anchored at the middle with offset (-120, 90) then lands at
    // x = 195 - 65 = 130 and y = 422 + 48.75 = 470.75.
    const double s = h > w ? std::min(w / 720.0, h / 1280.0) : std::min(w / 1280.0, h / 720.0);
    Tap(box[5].get<double>() + spot.anchorX * w + spot.offsetX * s,
        box[2].get<double>() + spot.anchorY * h + spot.offsetY * s);
}

std::string PhoneBrowserTest::ScreenText() {
    json t = m_Browser->Eval("(document.getElementById('qv-screen-text') || {}).textContent || ''");
    return t.is_string() ? t.get<std::string>() : "";
}

// The text is dumped as JSON to become a quoted JavaScript literal, so quotes and line breaks in
// it cannot break the expression.
bool PhoneBrowserTest::WaitForScreenText(const std::string& text, int seconds) {
    return Until("((document.getElementById('qv-screen-text') || {}).textContent || '').includes(" + json(text).dump() +
                     ")",
                 seconds);
}

// Gives empty text when the page has no log yet, so it can be used in any failure message.
std::string PhoneBrowserTest::GameLog() {
    json r = m_Browser->Eval("(window.qvLog || []).join('\\n')");
    return r.is_string() ? r.get<std::string>() : "";
}

// Reading the iframe's storage works because it shares the game page's origin. Each way of failing
// returns its own text, and the 5 second abort keeps a silent service from holding up the
// evaluation.
std::string PhoneBrowserTest::BoardText() {
    json r = m_Browser->Eval(
        "(async () => { const f = document.querySelector('.qv-webview iframe'); if (!f) return 'no frame';"
        " const w = f.contentWindow; let token = '';"
        " for (let i = 0; i < w.localStorage.length; i++) { const k = w.localStorage.key(i);"
        "   if (k.startsWith('qv.session.')) token = w.localStorage.getItem(k); }"
        " if (!token) return 'no session in ' + w.location.href;"
        " const res = await w.fetch('/page/leaderboards/" QV_LEADERBOARD_ID "', {headers: {Authorization: 'Bearer ' + token}, cache: 'no-store', signal: AbortSignal.timeout(5000)}).catch(() => null);"
        " return res ? res.status + ' ' + await res.text() : 'no answer within 5 s'; })()");
    return r.is_string() ? r.get<std::string>() : r.dump();
}

long long PhoneBrowserTest::BoardScore(const std::string& nickname) {
    // The page's own session token, in the page's own storage, as the page sends it.
    json r = m_Browser->Eval(
        "(async () => { const f = document.querySelector('.qv-webview iframe'); if (!f) return -1;"
        " const w = f.contentWindow; let token = '';"
        " for (let i = 0; i < w.localStorage.length; i++) { const k = w.localStorage.key(i);"
        "   if (k.startsWith('qv.session.')) token = w.localStorage.getItem(k); }"
        " if (!token) return -1;"
        " const res = await w.fetch('/page/leaderboards/" QV_LEADERBOARD_ID "', {headers: {Authorization: 'Bearer ' + token}, cache: 'no-store', signal: AbortSignal.timeout(5000)}).catch(() => null);"
        " if (!res || !res.ok) return -1; const text = await res.text();"
        " const find = (v) => { if (Array.isArray(v)) { for (const x of v) { const s = find(x); if (s >= 0) return s; } return -1; }"
        "   if (v && typeof v === 'object') { if (Object.values(v).includes(" +
        json(nickname).dump() +
        ")) { for (const k of ['score', 'value', 'points']) if (typeof v[k] === 'number') return v[k]; }"
        "     for (const x of Object.values(v)) { const s = find(x); if (s >= 0) return s; } } return -1; };"
        " return find(JSON.parse(text)); })()");
    return r.is_number() ? r.get<long long>() : -1;
}

void PhoneBrowserTest::SaveScreenshot(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(QV_SOURCE_DIR) / "docs" / "screenshots" / "web";
    // Only the variable's presence counts, not its value. The check stands before the folder is
    // created, so an ordinary run leaves nothing behind.
    if (!std::getenv("QV_WEB_SCREENSHOTS")) return;  // only when asked: the tree stays clean in CI
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> png = m_Browser->ScreenshotPng();
    // Binary mode keeps the PNG bytes unchanged, and an earlier picture of the same name is
    // overwritten.
    std::ofstream out(dir / (name + ".png"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

}  // namespace webplay
