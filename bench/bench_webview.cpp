// The web view against a real headless Chromium and one fixture page, all in
// the client's own browser on the same page: the raw Runtime.evaluate round
// trip sent straight down the view's pipe (the baseline), an evaluation
// through ChromiumWebView, and a full page command through the client queue
// (queue, evaluate, result handling), taking turns call by call and in a
// rotating order, so that load and the browser's own rhythm fall on all
// three alike. Figures: median and p99 of each against the raw trip's. Also
// the client's start to its first evaluation and the memory (PSS) of its
// browser, each against the bare shell started the same way (the same
// binary and flags, attached and asked one evaluation, then the same page),
// after a start of the bare shell that is not counted (the first start of a
// run warms the disk and the browser's caches for all the others). Then,
// after the memory is sampled, what the client's browser keeps of bodies
// its page fetched and dropped, per MiB fetched.
// The data folder and every browser profile are removed at the end.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Figure.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/client/core/QuorvelCommand.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/ProcessLitter.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/web/BrowserProcess.h"
#include "quorvel/engine/web/ChromiumWebView.h"
#include "quorvel/engine/web/DevToolsClient.h"
#include "tests/support/ProcessGroup.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

const char* PAGE = R"(<!doctype html><html><body><script>
var G = window.globalReactFunctions = {};
G.apiOpenFriends = function () { return '0'; };
['apiSetConfig', 'apiSetDefaultChannel', 'apiQuorvelWasOpened', 'apiSetSafeArea'].forEach(function (n) {
  G[n] = function () { return '0'; };
});
var f = document.createElement('iframe'); f.style.display = 'none'; f.src = 'quorvel://qv_ready';
document.body.appendChild(f);
</script></body></html>)";
// Shared by the raw and the web view benchmark, so that their ratio compares the same expression.
// Both check for the "0" that the page's stub returns.
const char* SCRIPT = "window.globalReactFunctions.apiOpenFriends();";

// The bodies the page fetches to show what the browser keeps of them.
constexpr int FETCHES = 32;
constexpr size_t FETCHED_BYTES = 1 << 20;

// The fixture page from a loopback socket, one response per connection:
// /blob... answers a MiB of text, anything else the page.
class PageServer {
public:
    PageServer() {
        m_Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, so the kernel picks a free one at bind. getsockname below reads
        // back which it was, and Url() depends on that.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_Fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_Fd, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_Port = ntohs(addr.sin_port);
        // Started after listen, because Serve() accepts on m_Fd at once. The thread holds `this`,
        // so the object must stay at its address for the rest of the run; the fixture that
        // contains it is allocated once and not deleted.
        m_Thread = std::thread([this] { Serve(); });
        m_Thread.detach();  // lives as long as the program
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_Port) + path;
    }

private:
    void Serve() {
        const auto respond = [](const std::string& type, const std::string& body) {
            return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nConnection: close\r\n" +
                   "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        };
        const std::string page = respond("text/html; charset=utf-8", PAGE);
        const std::string blob = respond("text/plain", std::string(FETCHED_BYTES, 'q'));
        while (true) {
            int c = ::accept(m_Fd, nullptr, nullptr);
            if (c < 0)
                continue;
            char buf[4096];
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<size_t>(n));
            }
            const std::string& response = request.rfind("GET /blob", 0) == 0 ? blob : page;
            ::send(c, response.data(), response.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }
    int m_Fd = -1;
    int m_Port = 0;
    std::thread m_Thread;
};

struct Fixture {
    PageServer server;
    quorvel::engine::ChromiumWebView* view = nullptr;
    double startSeconds = 0;
    bool ok = false;
};

std::string g_DataDir;
constexpr const char* DATA_PREFIX = "qvbench-webview-";

// Nothing of a run stays in /tmp, whichever way it ends.
void RemoveDataDir() {
    if (g_DataDir.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(g_DataDir, ec);
    g_DataDir.clear();
}

[[noreturn]] void Fail() {
    RemoveDataDir();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

// What the client's page queue holds, for the message of a wait that ran out.
std::string QueueText() {
    std::string out;
    if (auto* system = quorvel::QuorvelSystem::Instance())
        for (const auto& c : system->GetQueue())
            out += "\n  " + c->LogText() + (c->DelayedRequestWaiting() ? " (waiting)" : "") +
                   (c->StartedTime() ? " (sent)" : " (not sent)");
    // Looked up again because the pointer above is scoped to its if. Without a system the text is
    // " (page not ready) empty".
    auto* system = quorvel::QuorvelSystem::Instance();
    return std::string(system && system->QVReactReady() ? " (page ready)" : " (page not ready)") +
           (out.empty() ? " empty" : out);
}

// Runs frames until `done`, sleeping in poll() while the browser is busy.
// Each frame's time is the wall time since the last one, as the windowed
// driver measures it: the browser lives in real time. A wait of more than
// `seconds` stops the program with what the page queue held.
void FramesUntil(quorvel::engine::ChromiumWebView* view, const bool& done, const char* what,
                 double seconds = 10) {
    const auto start = Clock::now();
    auto last = start;
    while (true) {
        const auto now = Clock::now();
        quorvel::engine::Loop::Frame(std::chrono::duration<float>(now - last).count());
        last = now;
        if (done)
            return;
        if (now - start > std::chrono::duration<double>(seconds)) {
            std::fprintf(stderr, "webview: %s did not finish within %.0f s; the page queue:%s\n",
                         what, seconds, QueueText().c_str());
            Fail();
        }
        view->WaitForBrowser(100);
    }
}

// Sends one call on a bare shell's pipe and waits for its reply.
json RawCall(quorvel::engine::DevToolsClient& devtools, const std::string& method, json params,
             const std::string& session) {
    json reply;
    bool done = false;
    devtools.Call(method, std::move(params), session, [&](const json& r) {
        reply = r;
        done = true;
    });
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done && Clock::now() < deadline && !devtools.closed()) {
        devtools.WaitReadable(100);
        devtools.Poll();
    }
    return reply;
}

Fixture& F() {
    static Fixture* f = [] {
        auto* fx = new Fixture();
        // Named after this process, so that a run that was killed (a time
        // limit, Ctrl-C) has its folder removed by the next one.
        quorvel::engine::ProcessLitter::RemoveDead("/tmp", DATA_PREFIX, '-');
        std::string tmpl =
            "/tmp/" + std::string(DATA_PREFIX) + std::to_string(::getpid()) + "-XXXXXX";
        g_DataDir = ::mkdtemp(tmpl.data()) ? tmpl : "";
        if (g_DataDir.empty()) {
            std::fprintf(stderr, "webview: cannot make a data folder in /tmp\n");
            Fail();
        }
        quorvel::engine::Settings::Set("data_dir", g_DataDir);
        quorvel::engine::Settings::Set("secret_store", "file");
        quorvel::engine::Settings::Set("page_url", fx->server.Url("/page"));
        quorvel::engine::Settings::Set("api_url", "http://127.0.0.1:9");
        quorvel::engine::Settings::Set("cdn_url", "http://127.0.0.1:9");
        quorvel::engine::Log::SetConsole(false);
        if (quorvel::engine::BrowserProcess::Locate().empty())
            return fx;

        // The client's browser: from start-up to the first evaluation's result.
        quorvel::engine::ChromiumWebView::InstallAsFactory();
        auto start = Clock::now();
        auto config = std::make_shared<quorvel::Config>();
        config->GameId = "3f1e7c52-5a0e-4d8b-9f7a-2c61b0d4e9aa";
        config->PublicKey = "c2VjcmV0LWtleS1maXhlZA==";
        quorvel::MainController::Init(config);
        auto* system = quorvel::QuorvelSystem::Instance();
        fx->view = dynamic_cast<quorvel::engine::ChromiumWebView*>(
            system->gameObject().GetComponent<quorvel::engine::WebView>());
        bool first = false;
        fx->view->EvaluateJavaScript("'0'", [&](const quorvel::engine::WebViewResult&) { first = true; });
        FramesUntil(fx->view, first, "the first evaluation", 60);
        fx->startSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The page up and ready (its functions answer).
        bool loaded = false;
        const auto loadDeadline = Clock::now() + std::chrono::seconds(60);
        while (!loaded) {
            if (Clock::now() > loadDeadline) {
                std::fprintf(stderr, "webview: the fixture page did not get ready within 60 s\n");
                Fail();
            }
            bool done = false;
            fx->view->EvaluateJavaScript(
                "String(!!window.globalReactFunctions && document.readyState == 'complete')",
                [&](const quorvel::engine::WebViewResult& r) {
                    loaded = r.data == "true";
                    done = true;
                });
            FramesUntil(fx->view, done, "the readiness check");
        }
        // And ready as the client sees it: the page said "qv_ready".
        bool clientReady = false;
        const auto readyDeadline = Clock::now() + std::chrono::seconds(30);
        while (!(clientReady = system->QVReactReady()) && Clock::now() < readyDeadline) {
            quorvel::engine::Loop::Frame(0.001f);
            fx->view->WaitForBrowser(10);
        }
        if (!clientReady) {
            std::fprintf(stderr, "webview: the client never saw the page's qv_ready within 30 s\n");
            Fail();
        }

        fx->ok = true;
        return fx;
    }();
    return *f;
}

// Memory of every process in the browser's group, in MiB, from each one's
// smaps_rollup: PSS (shared pages split between the processes that share
// them, so the sum is what the browser costs the machine) and RSS (shared
// pages counted in every process, so the sum overstates it).
// The PSS of file pages (mostly the browser binary's code) is split with
// every other process on the machine that has the same pages in, so it
// falls while other browsers run and rises when the group is alone; the
// anonymous part is the group's own. Both are kept apart beside the sum,
// with how many processes outside the group ran the same binary then.
struct GroupMemory {
    double pssMiB = 0;
    double pssAnonMiB = 0;
    double pssFileMiB = 0;
    double pssBinaryFileMiB = 0;  // of pssFileMiB, the browser binary's own code and data
    double rssMiB = 0;
    int processes = 0;
    int othersOfBinary = 0;
};

// Processes outside `group` whose executable is the group leader's.
int OthersRunningBinaryOf(pid_t group) {
    std::error_code ec;
    const auto binary = std::filesystem::read_symlink("/proc/" + std::to_string(group) + "/exe", ec);
    if (ec)
        return 0;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path() / "exe", linkError) != binary || linkError)
            continue;
        if (::getpgid(std::stoi(name)) != group)
            ++count;
    }
    return count;
}

// The PSS of the file pages of `proc`'s own executable, in MiB, from its
// smaps: each of the binary's mappings' PSS less its anonymous (copied on
// write, so unshared) pages.
double BinaryFilePssMiB(const std::filesystem::path& proc) {
    std::error_code ec;
    const std::string binary = std::filesystem::read_symlink(proc / "exe", ec).string();
    if (ec || binary.empty())
        return 0;
    std::ifstream smaps(proc / "smaps");
    double kib = 0;
    bool inBinary = false;
    for (std::string line; std::getline(smaps, line);) {
        const size_t colon = line.find(':');
        const bool field = colon != std::string::npos && line.find(' ') > colon;
        if (!field) {  // a mapping's first line: range, rights, offset, device, inode, path
            inBinary = line.size() > binary.size() &&
                       line.compare(line.size() - binary.size(), binary.size(), binary) == 0;
        } else if (inBinary && line.rfind("Pss:", 0) == 0) {
            kib += std::stod(line.substr(4));
        } else if (inBinary && line.rfind("Anonymous:", 0) == 0) {
            kib -= std::stod(line.substr(10));
        }
    }
    return kib / 1024.0;
}

GroupMemory BrowserMemory(pid_t group) {
    GroupMemory m;
    for (const auto& p : testsupport::ProcessesOfGroup(group)) {
        m.pssBinaryFileMiB += BinaryFilePssMiB(p.proc);
        std::ifstream rollup(p.proc / "smaps_rollup");
        bool counted = false;
        for (std::string line; std::getline(rollup, line);) {
            const auto kib = [&](size_t label) { return std::stod(line.substr(label)) / 1024.0; };
            if (line.rfind("Pss:", 0) == 0) {
                m.pssMiB += kib(4);
                counted = true;
            } else if (line.rfind("Pss_Anon:", 0) == 0) {
                m.pssAnonMiB += kib(9);
            } else if (line.rfind("Pss_File:", 0) == 0) {
                m.pssFileMiB += kib(9);
            } else if (line.rfind("Rss:", 0) == 0) {
                m.rssMiB += kib(4);
            }
        }
        m.processes += counted ? 1 : 0;
    }
    m.othersOfBinary = OthersRunningBinaryOf(group);
    return m;
}

// The group's own memory right after the page's garbage is collected.
double CollectedAnonMiB(Fixture& f, pid_t group) {
    bool done = false;
    f.view->CallPage("HeapProfiler.collectGarbage", json::object(),
                     [&](const json&) { done = true; });
    FramesUntil(f.view, done, "a garbage collection");
    return BrowserMemory(group).pssAnonMiB;
}

// What the client's browser keeps of bodies the page fetched and dropped:
// the group's own memory after a garbage collection, after against before
// FETCHES bodies of a MiB, per MiB fetched; below 0 when the page failed.
double KeptPerFetchedMiB(Fixture& f) {
    const pid_t group = f.view->browserPid();
    const double before = CollectedAnonMiB(f, group);
    bool done = false, good = false;
    f.view->EvaluateJavaScript(
        "(async () => { for (let i = 0; i < " + std::to_string(FETCHES) +
            "; i++) await (await fetch('/blob?' + i)).text(); return 'fetched'; })()",
        [&](const quorvel::engine::WebViewResult& r) {
            good = r.data == "fetched";
            done = true;
        });
    FramesUntil(f.view, done, "the page's fetches", 60);
    if (!good)
        return -1;
    const double after = CollectedAnonMiB(f, group);
    return (after - before) / (FETCHES * static_cast<double>(FETCHED_BYTES) / (1 << 20));
}

// The bare shell, started as the client starts its own: the same binary and
// flags, its page attached, sent to `page` (as the client sends its own to
// the social page the moment it is attached) and asked one evaluation.
// Seconds to that result (with no page: attached and asked at once); with
// `measureMemory`, it then waits for the page to be loaded and its memory
// is measured.
struct BareShell {
    double startSeconds = 0;
    GroupMemory memory;
    bool ok = false;
};

BareShell StartBareShell(const std::string& page, bool measureMemory) {
    BareShell out;
    quorvel::engine::BrowserProcess process;
    quorvel::engine::DevToolsClient devtools;
    std::string error;
    const auto start = Clock::now();
    if (!process.Start(quorvel::engine::BrowserProcess::Locate(), error))
        return out;
    devtools.Attach(process.fd());
    json targets = RawCall(devtools, "Target.getTargets", json::object(), "");
    std::string target;
    for (const auto& t : targets.value("/result/targetInfos"_json_pointer, json::array()))
        if (t.value("type", "") == "page")
            target = t.value("targetId", "");
    json attached =
        RawCall(devtools, "Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, "");
    const std::string session = attached.value("/result/sessionId"_json_pointer, "");
    if (!page.empty())
        devtools.Call("Page.navigate", {{"url", page}}, session, nullptr);
    json first = RawCall(devtools, "Runtime.evaluate", {{"expression", "'0'"}, {"returnByValue", true}},
                         session);
    out.startSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    out.ok = first.value("/result/result/value"_json_pointer, "") == "0";
    if (out.ok && measureMemory) {
        for (int i = 0; i < 200; ++i) {
            json r = RawCall(devtools, "Runtime.evaluate",
                             {{"expression", "document.readyState"}, {"returnByValue", true}}, session);
            if (r.value("/result/result/value"_json_pointer, "") == "complete")
                break;
        }
        out.memory = BrowserMemory(process.pid());
    }
    process.Stop();
    return out;
}

// Microseconds of each call, by way of reaching the page.
enum Way { RAW, VIEW, COMMAND, WAYS };
const char* const WAY_NAMES[WAYS] = {"raw evaluate", "web view evaluate", "client page command"};
std::vector<double> g_Micros[WAYS];
std::string g_Failure;

double TimedCall(Fixture& f, Way way) {
    bool done = false, good = false;
    const auto start = Clock::now();
    switch (way) {
        case RAW:
            f.view->EvaluateRaw(SCRIPT, [&](const json& r) {
                good = r.value("/result/result/value"_json_pointer, "") == "0";
                done = true;
            });
            FramesUntil(f.view, done, "a raw evaluation");
            break;
        case VIEW:
            f.view->EvaluateJavaScript(SCRIPT, [&](const quorvel::engine::WebViewResult& r) {
                good = r.data == "0";
                done = true;
            });
            FramesUntil(f.view, done, "an evaluation");
            break;
        case COMMAND:
            quorvel::QuorvelSystem::EvaluateCommand(quorvel::Command::OpenFriends, false,
                                                    [&](const quorvel::ResponseData& r) {
                                                        good = r.success;
                                                        done = true;
                                                    });
            FramesUntil(f.view, done, "a page command");
            break;
        case WAYS:
            break;
    }
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return good ? micros : -1;
}

// One round: each way once, the order turning round by round, so that no
// way always follows the same one.
void BM_InTurn(benchmark::State& state) {
    Fixture& f = F();
    if (!f.ok)
        return state.SkipWithError("no Chromium");
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < WAYS; ++k) {
            const Way way = static_cast<Way>((round + k) % WAYS);
            const double micros = TimedCall(f, way);
            if (micros < 0) {
                g_Failure = std::string(WAY_NAMES[way]) + " gave a wrong result";
                return state.SkipWithError(g_Failure.c_str());
            }
            g_Micros[way].push_back(micros);
        }
        ++round;
    }
}
BENCHMARK(BM_InTurn)->UseRealTime()->MinTime(4.0);

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The first start of the browser in a run reads its files from disk and
    // builds its caches; whichever start came first paid for it. One bare
    // start, not counted, so that every start measured finds them warm.
    if (!quorvel::engine::BrowserProcess::Locate().empty())
        StartBareShell("", false);
    benchmark::RunSpecifiedBenchmarks();
    Fixture& f = F();
    int status = 0;
    if (!f.view) {
        std::printf("No Chromium found: nothing measured\n");
        benchsupport::PrintFailedFigure("webview.client_command_median_vs_raw", "no Chromium");
        status = 1;
    } else if (!g_Failure.empty() || g_Micros[RAW].empty()) {
        benchsupport::PrintFailedFigure("webview.client_command_median_vs_raw",
                                        g_Failure.empty() ? "no round ran" : g_Failure);
        status = 1;
    } else {
        const double rawMedian = Percentile(g_Micros[RAW], 0.5), rawP99 = Percentile(g_Micros[RAW], 0.99);
        std::printf("\n%zu rounds in turn on one page of the client's browser:\n", g_Micros[RAW].size());
        for (int way = 0; way < WAYS; ++way)
            std::printf("  %-20s median %8.1f us  p99 %8.1f us  (%.2fx, %.2fx the raw trip's)\n",
                        WAY_NAMES[way], Percentile(g_Micros[way], 0.5), Percentile(g_Micros[way], 0.99),
                        Percentile(g_Micros[way], 0.5) / rawMedian,
                        Percentile(g_Micros[way], 0.99) / rawP99);
        const double commandMedian = Percentile(g_Micros[COMMAND], 0.5);
        const std::string rounds = std::to_string(g_Micros[RAW].size()) + " rounds in turn";
        benchsupport::PrintFigure("webview.client_command_median_vs_raw", commandMedian / rawMedian, "x",
                                  "<=", 1.2,
                                  "a page command through the client queue against the raw evaluate, medians, " +
                                      rounds);
        benchsupport::PrintFigure("webview.client_command_p99_vs_raw",
                                  Percentile(g_Micros[COMMAND], 0.99) / rawP99, "x", "<=", 1.05,
                                  "the same, 99th percentiles");
        benchsupport::PrintInfo("webview.view_evaluate_median_vs_raw",
                                Percentile(g_Micros[VIEW], 0.5) / rawMedian, "x",
                                "an evaluation through ChromiumWebView against the raw evaluate, medians");
        benchsupport::PrintFigure("webview.client_page_commands_per_s", 1e6 / commandMedian, "per_s", ">=",
                                  500, "page commands in sequence through the client queue (median time)");

        const pid_t clientGroup = f.view->browserPid();
        const GroupMemory memory = BrowserMemory(clientGroup);
        const double keptPerMiB = KeptPerFetchedMiB(f);
        // The bare shell's start, the median of three.
        std::vector<double> bareStarts;
        for (int i = 0; i < 3; ++i) {
            BareShell start = StartBareShell(f.server.Url("/page/"), false);
            if (start.ok)
                bareStarts.push_back(start.startSeconds);
        }
        // The client's browser goes with its object (its profile is removed)
        // before the bare shell loads the page for its memory: a browser still
        // running would take half of the binary's pages off the bare shell's PSS.
        if (auto* system = quorvel::QuorvelSystem::Instance()) {
            quorvel::engine::GameObject::Destroy(&system->gameObject());
            quorvel::engine::Loop::Frame(0.001f);
        }
        for (int i = 0; i < 200 && !testsupport::ProcessesOfGroup(clientGroup).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const BareShell bare = StartBareShell(f.server.Url("/page/"), true);
        std::printf("Chromium start to first evaluation: the client %.3f s\n", f.startSeconds);
        std::printf("Memory of the client's Chromium (%d processes): PSS %.1f MiB (anonymous %.1f, files %.1f; "
                    "RSS summed: %.1f MiB), %d processes outside it ran the same binary\n",
                    memory.processes, memory.pssMiB, memory.pssAnonMiB, memory.pssFileMiB, memory.rssMiB,
                    memory.othersOfBinary);
        benchsupport::PrintFigure("webview.browser_pss", memory.pssMiB, "MiB", "<=", 120,
                                  "PSS summed over the client's browser's process group (RSS sum " +
                                      std::to_string(static_cast<int>(memory.rssMiB)) + " MiB, " +
                                      std::to_string(memory.othersOfBinary) +
                                      " other processes of the same binary)");
        benchsupport::PrintInfo("webview.browser_pss_anonymous", memory.pssAnonMiB, "MiB",
                                "the group's own (anonymous) part of that PSS");
        benchsupport::PrintInfo("webview.browser_pss_files", memory.pssFileMiB, "MiB",
                                "its file pages' part, split with other processes of the same binary");
        benchsupport::PrintInfo("webview.browser_pss_binary_files", memory.pssBinaryFileMiB, "MiB",
                                "of those, the browser binary's own code and data");
        if (keptPerMiB < 0) {
            benchsupport::PrintFailedFigure("webview.browser_kept_per_fetched_mib",
                                            "the page's fetches failed");
            status = 1;
        } else {
            benchsupport::PrintFigure(
                "webview.browser_kept_per_fetched_mib", keptPerMiB, "x", "<=", 0.1,
                "the group's own memory kept per MiB the page fetched and dropped (" +
                    std::to_string(FETCHES) + " bodies of 1 MiB, after a garbage collection)");
        }
        if (bareStarts.size() == 3 && bare.ok) {
            const double bareStart = Percentile(bareStarts, 0.5);
            std::printf("the bare shell: start to first evaluation %.3f s (median of 3), PSS %.1f MiB "
                        "(anonymous %.1f, files %.1f) on the same page\n",
                        bareStart, bare.memory.pssMiB, bare.memory.pssAnonMiB, bare.memory.pssFileMiB);
            benchsupport::PrintFigure("webview.start_vs_bare_shell", f.startSeconds / bareStart, "x", "<=",
                                      1.3,
                                      "the client's start to its first evaluation against the bare shell "
                                      "started the same way (median of 3)");
            benchsupport::PrintInfo("webview.browser_pss_vs_bare_shell", memory.pssMiB / bare.memory.pssMiB,
                                    "x", "the client's browser's PSS against the bare shell's on the same page");
            benchsupport::PrintInfo("webview.browser_pss_anonymous_vs_bare_shell",
                                    memory.pssAnonMiB / bare.memory.pssAnonMiB, "x",
                                    "the same for the anonymous parts alone, which other processes of the "
                                    "binary do not move");
        } else {
            benchsupport::PrintFailedFigure("webview.start_vs_bare_shell", "the bare shell did not start");
            status = 1;
        }
        benchsupport::PrintInfo("webview.start_to_first_evaluation", f.startSeconds, "s",
                                "the client's Chromium start to the first evaluation's result");
    }
    std::fflush(stdout);
    RemoveDataDir();
    benchmark::Shutdown();
    return status;
}
