// The DevTools pipe: NUL-terminated JSON on fds 3 (to the browser) and 4
// (from it), read by one thread that files answers and events.
#include "CdpBrowser.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

using nlohmann::json;

namespace {

std::string FindChromium() {
    // An empty variable counts as unset, and a set one wins over the fixed paths, which are tried
    // in order.
    if (const char* env = std::getenv("QUORVEL_CHROMIUM"); env && *env) return env;
    for (const char* path : {"/usr/bin/chromium-headless-shell", "/usr/lib/chromium/chromium-headless-shell",
                             "/usr/bin/chromium"})
        if (::access(path, X_OK) == 0) return path;
    return "";
}

// Turns "%7B" into "{" (hex 7B is 123) and copies everything else as it stands, a "+" included.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the percent sign, so a trailing "%" or "%4" stays literal.
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex = text.substr(i + 1, 2);
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            // Both characters must have been read as hex: in "%4g" the parse stops after one, and
            // the text is kept unchanged.
            if (end == hex.c_str() + 2) {
                out += static_cast<char>(value);
                // With the loop's own step this passes all three characters of the escape.
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::unique_ptr<CdpBrowser> CdpBrowser::Launch(int width, int height, std::string& why,
                                               const std::vector<std::string>& extraArgs) {
    const std::string binary = FindChromium();
    if (binary.empty()) {
        why = "no Chromium found (install chromium-headless-shell)";
        return nullptr;
    }
    // Named from the browser's side: it reads from in[0] and writes to out[1], and this process
    // keeps the other two ends.
    int in[2], out[2];
    // Close-on-exec drops the inherited pipe ends when the browser starts. A descriptor that dup2
    // creates does not carry the flag, which is how 3 and 4 survive the exec.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        why = "pipe failed";
        return nullptr;
    }
    std::unique_ptr<CdpBrowser> b(new CdpBrowser());
    char pattern[] = "/tmp/qvpage-chromium-XXXXXX";
    b->m_profile = ::mkdtemp(pattern);
    const std::string size = "--window-size=" + std::to_string(width) + "," + std::to_string(height);
    const std::string profile = "--user-data-dir=" + b->m_profile;
    std::vector<std::string> args = {binary, "--headless", "--remote-debugging-pipe", "--disable-gpu",
                                     "--hide-scrollbars", "--force-device-scale-factor=1", "--no-first-run",
                                     "--disable-extensions", "--mute-audio", "--font-render-hinting=none",
                                     size, profile};
    // The sandbox cannot start as root; elsewhere it stays on.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    // Extra arguments follow the defaults and precede the start page.
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.push_back("about:blank");
    b->m_pid = ::fork();
    if (b->m_pid == 0) {
        // Its own process group, so that the browser's helpers end with it.
        ::setpgid(0, 0);
        ::dup2(in[0], 3);
        ::dup2(out[1], 4);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 2);
        // The pointers refer to the strings in args, so args must not change between here and the
        // exec. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // This process has just closed its copies of the browser's ends. If out[1] were still open
    // here, the reader would never see end of file after the browser exits.
    b->m_toBrowser = in[1];
    b->m_fromBrowser = out[0];
    // The reader must run before the first CallOn, since it alone files the answers that CallOn
    // waits for. The raw pointer stays valid because the destructor joins the thread.
    b->m_reader = std::thread([raw = b.get()] { raw->ReadLoop(); });
    try {
        // An empty session sends the command to the browser itself, as no page is attached yet.
        // The longer limit also covers the browser's start.
        json targets = b->CallOn("", "Target.getTargets", json::object(), std::chrono::seconds(20));
        std::string target;
        for (const json& t : targets["targetInfos"])
            if (t.value("type", "") == "page") target = t.value("targetId", "");
        if (target.empty()) target = b->CallOn("", "Target.createTarget", {{"url", "about:blank"}},
                                               std::chrono::seconds(10))["targetId"];
        // A flattened session shares this one pipe and is told apart by the sessionId in each
        // message. Call depends on m_session, so it can address the page only from here on.
        b->m_session = b->CallOn("", "Target.attachToTarget", {{"targetId", target}, {"flatten", true}},
                                 std::chrono::seconds(10))["sessionId"];
        b->Call("Page.enable");
        b->Call("Runtime.enable");
        b->Call("Emulation.setDeviceMetricsOverride",
                {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", true}});
    } catch (const std::exception& e) {
        // Returning null destroys b, so the destructor ends the process, joins the reader and
        // removes the profile on this path too.
        why = std::string("Chromium did not answer: ") + e.what();
        return nullptr;
    }
    return b;
}

CdpBrowser::~CdpBrowser() {
    if (m_toBrowser >= 0) ::close(m_toBrowser);
    // The negative pid addresses the whole process group; the second kill reaches a child that has
    // not yet made its group. Killing must come before the join, because the reader returns only
    // when the pipe's writing ends are closed.
    if (m_pid > 0) {
        ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_reader.joinable()) m_reader.join();
    // Closed only after the join, since the reader uses this descriptor until it returns.
    if (m_fromBrowser >= 0) ::close(m_fromBrowser);
    std::error_code ec;
    if (!m_profile.empty()) std::filesystem::remove_all(m_profile, ec);
}

void CdpBrowser::Send(const json& message) {
    std::string text = message.dump();
    text.push_back('\0');
    size_t done = 0;
    // A write may take only part of the text, so the loop continues from what was accepted until
    // the final NUL is out.
    while (done < text.size()) {
        const ssize_t n = ::write(m_toBrowser, text.data() + done, text.size() - done);
        if (n <= 0) throw std::runtime_error("browser pipe closed");
        done += static_cast<size_t>(n);
    }
}

void CdpBrowser::ReadLoop() {
    // Holds an unfinished message between reads: one read may bring half a message or several at
    // once.
    std::string buffer;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(m_fromBrowser, chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<size_t>(n));
        size_t end;
        while ((end = buffer.find('\0')) != std::string::npos) {
            // Parsing without exceptions matters here: one leaving this thread would end the whole
            // test process. Unparsable text is skipped.
            json message = json::parse(buffer.substr(0, end), nullptr, false);
            buffer.erase(0, end + 1);
            if (message.is_discarded()) continue;
            std::lock_guard lock(m_mutex);
            // Only answers carry an id; everything else is an event.
            if (message.contains("id")) {
                m_results.push_back(std::move(message));
            } else {
                const std::string method = message.value("method", "");
                if (method == "Page.frameRequestedNavigation") {
                    const std::string url = message["params"].value("url", "");
                    constexpr std::string_view scheme = "quorvel://";
                    if (url.compare(0, scheme.size(), scheme) == 0) {
                        const std::string rest = url.substr(scheme.size());
                        const size_t q = rest.find('?');
                        PageMessage m{PercentDecode(rest.substr(0, q)), nullptr};
                        if (q != std::string::npos) m.args = json::parse(PercentDecode(rest.substr(q + 1)), nullptr, false);
                        m_messages.push_back(std::move(m));
                    }
                }
                // A navigation recorded as a page message is also kept as an event, so WaitEvent
                // can still find it.
                m_events.push_back(std::move(message));
            }
            // Callers waiting for different things share this condition, so all are woken and each
            // scans again.
            m_changed.notify_all();
        }
    }
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

json CdpBrowser::CallOn(const std::string& session, const std::string& method, const json& params,
                        std::chrono::milliseconds limit) {
    int id;
    {
        // The lock covers only the id and is released before Send, so the reader can go on filing
        // messages while a write blocks.
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
    }
    json message = {{"id", id}, {"method", method}, {"params", params}};
    if (!session.empty()) message["sessionId"] = session;
    Send(message);
    std::unique_lock lock(m_mutex);
    // One fixed deadline for the whole wait: wake-ups for unrelated messages do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Results are scanned before m_closed is tested, so an answer that arrived just before the
        // pipe ended is still returned.
        for (auto it = m_results.begin(); it != m_results.end(); ++it) {
            if ((*it)["id"] != id) continue;
            json result = std::move(*it);
            m_results.erase(it);
            if (result.contains("error")) throw std::runtime_error(method + ": " + result["error"].dump());
            return result.value("result", json::object());
        }
        if (m_closed) throw std::runtime_error("browser closed");
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout)
            throw std::runtime_error(method + ": no answer");
    }
}

json CdpBrowser::Call(const std::string& method, const json& params, std::chrono::milliseconds limit) {
    return CallOn(m_session, method, params, limit);
}

void CdpBrowser::Navigate(const std::string& url) { Call("Page.navigate", {{"url", url}}); }

json CdpBrowser::Eval(const std::string& expression) {
    json r = Call("Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
    // A script that throws still yields a successful protocol answer, so CallOn does not report it
    // and it has to be checked here.
    if (r.contains("exceptionDetails")) throw std::runtime_error("script failed: " + r["exceptionDetails"].dump());
    // A result without a value, such as undefined, becomes null.
    return r["result"].value("value", json());
}

// An expression that throws counts as not yet true, so it may name elements that do not exist yet.
// Eval runs under Call's default of 15 seconds, so `limit` has to stay below that.
bool CdpBrowser::WaitFor(const std::string& expression, std::chrono::milliseconds limit) {
    // The page itself polls, so that the test waits on one evaluation.
    const std::string script = "new Promise((done) => { const end = Date.now() + " + std::to_string(limit.count()) +
                               "; const check = () => { let ok = false; try { ok = !!(" + expression +
                               "); } catch (e) {} if (ok || Date.now() > end) done(ok); else setTimeout(check, 20); };"
                               " check(); })";
    return Eval(script).get<bool>();
}

std::vector<uint8_t> CdpBrowser::ScreenshotPng() {
    json r = Call("Page.captureScreenshot", {{"format", "png"}});
    const std::string b64 = r.value("data", "");
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : b64) {
        const size_t v = alphabet.find(ch);
        if (v == std::string::npos) continue;
        // Each character adds six bits, and a byte leaves once eight are there. For "TW" (19, 22)
        // acc is 0x4D6 with 12 bits; shifting by the 4 left over gives 0x4D. Older bits falling
        // off the top were already written out.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xff));
        }
    }
    return out;
}

std::vector<PageMessage> CdpBrowser::Messages() {
    std::lock_guard lock(m_mutex);
    // A copy, so the caller can read it without the lock. The list only grows, so its size now
    // serves as `from` in a later wait.
    return m_messages;
}

std::optional<PageMessage> CdpBrowser::WaitMessage(const std::string& action, size_t from,
                                                   std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The scan includes index `from` itself. Messages are not removed, so repeating the call
        // with the same `from` finds the same one.
        for (size_t i = from; i < m_messages.size(); ++i)
            if (m_messages[i].action == action) return m_messages[i];
        if (m_closed || m_changed.wait_until(lock, deadline) == std::cv_status::timeout) return std::nullopt;
    }
}

std::optional<PageMessage> CdpBrowser::WaitReply(int id, size_t from, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The object test comes first because value() throws on other JSON types, and args may be
        // null or unparsable.
        for (size_t i = from; i < m_messages.size(); ++i)
            if (m_messages[i].action == "request_reply" && m_messages[i].args.is_object() &&
                m_messages[i].args.value("id", -1) == id)
                return m_messages[i];
        if (m_closed || m_changed.wait_until(lock, deadline) == std::cv_status::timeout) return std::nullopt;
    }
}

// Unlike messages, a matched event is removed, so repeated calls step through the events; others
// stay queued, including those from before the call. `match` runs with m_mutex held and must not
// call back into this object.
std::optional<json> CdpBrowser::WaitEvent(const std::function<bool(const json&)>& match,
                                          std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (auto it = m_events.begin(); it != m_events.end(); ++it)
            if (match(*it)) {
                json params = (*it)["params"];
                m_events.erase(it);
                return params;
            }
        if (m_closed || m_changed.wait_until(lock, deadline) == std::cv_status::timeout) return std::nullopt;
    }
}

}  // namespace testsupport
