// The web view against a real headless Chromium and one fixture page, in
// one run: raw Runtime.evaluate round trips over the DevTools pipe (the
// baseline), evaluations through ChromiumWebView and the frame loop, and
// full page commands through the client queue (queue, evaluate, result
// handling). Also prints Chromium's start-to-first-evaluation time and the
// resident memory of its processes.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "bench/support/BaselineReporter.h"
#include "bench/support/Figure.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/client/core/QuorvelCommand.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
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
const char* SCRIPT = "window.globalReactFunctions.apiOpenFriends();";

// The fixture page from a loopback socket: one response per connection.
class PageServer {
public:
    PageServer() {
        m_Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_Fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_Fd, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_Port = ntohs(addr.sin_port);
        m_Thread = std::thread([this] { Serve(); });
        m_Thread.detach();  // lives as long as the program
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_Port) + path;
    }

private:
    void Serve() {
        std::string body = PAGE;
        std::string response =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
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
    quorvel::engine::BrowserProcess rawProcess;
    quorvel::engine::DevToolsClient raw;
    std::string rawSession;
    bool ok = false;
};

// What the client's page queue holds, for the message of a wait that ran out.
std::string QueueText() {
    std::string out;
    if (auto* system = quorvel::QuorvelSystem::Instance())
        for (const auto& c : system->GetQueue())
            out += "\n  " + c->LogText() + (c->DelayedRequestWaiting() ? " (waiting)" : "") +
                   (c->StartedTime() ? " (sent)" : " (not sent)");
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
            std::fflush(stderr);
            std::_Exit(1);
        }
        view->WaitForBrowser(100);
    }
}

// Sends one call on the raw session and waits for its reply.
json RawCall(Fixture& f, const std::string& method, json params, const std::string& session) {
    json reply;
    bool done = false;
    f.raw.Call(method, std::move(params), session, [&](const json& r) {
        reply = r;
        done = true;
    });
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done && Clock::now() < deadline && !f.raw.closed()) {
        f.raw.WaitReadable(100);
        f.raw.Poll();
    }
    return reply;
}

Fixture& F() {
    static Fixture* f = [] {
        auto* fx = new Fixture();
        char tmpl[] = "/tmp/qvbench-XXXXXX";
        quorvel::engine::Settings::Set("data_dir", ::mkdtemp(tmpl));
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
                std::_Exit(1);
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
            std::_Exit(1);
        }

        // A second browser driven over its pipe directly, on the same page.
        std::string error;
        if (!fx->rawProcess.Start(quorvel::engine::BrowserProcess::Locate(), error))
            return fx;
        fx->raw.Attach(fx->rawProcess.fd());
        json targets = RawCall(*fx, "Target.getTargets", json::object(), "");
        std::string target;
        for (const auto& t : targets.value("/result/targetInfos"_json_pointer, json::array()))
            if (t.value("type", "") == "page")
                target = t.value("targetId", "");
        json attached =
            RawCall(*fx, "Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, "");
        fx->rawSession = attached.value("/result/sessionId"_json_pointer, "");
        RawCall(*fx, "Page.navigate", {{"url", fx->server.Url("/page/")}}, fx->rawSession);
        for (int i = 0; i < 200; ++i) {
            json r = RawCall(*fx, "Runtime.evaluate",
                             {{"expression", "document.readyState"}, {"returnByValue", true}},
                             fx->rawSession);
            if (r.value("/result/result/value"_json_pointer, "") == "complete")
                break;
        }
        fx->ok = !fx->rawSession.empty();
        return fx;
    }();
    return *f;
}

// Memory of every process in the browser's group, in MiB, from each one's
// smaps_rollup: PSS (shared pages split between the processes that share
// them, so the sum is what the browser costs the machine) and RSS (shared
// pages counted in every process, so the sum overstates it).
struct GroupMemory {
    double pssMiB = 0;
    double rssMiB = 0;
    int processes = 0;
};

GroupMemory BrowserMemory(pid_t group) {
    GroupMemory m;
    for (const auto& p : testsupport::ProcessesOfGroup(group)) {
        std::ifstream rollup(p.proc / "smaps_rollup");
        bool counted = false;
        for (std::string line; std::getline(rollup, line);) {
            if (line.rfind("Pss:", 0) == 0) {
                m.pssMiB += std::stod(line.substr(4)) / 1024.0;
                counted = true;
            } else if (line.rfind("Rss:", 0) == 0) {
                m.rssMiB += std::stod(line.substr(4)) / 1024.0;
            }
        }
        m.processes += counted ? 1 : 0;
    }
    return m;
}

void BM_Baseline_RawEvaluate(benchmark::State& state) {
    Fixture& f = F();
    if (!f.ok)
        return state.SkipWithError("no Chromium");
    for (auto _ : state) {
        json r = RawCall(f, "Runtime.evaluate", {{"expression", SCRIPT}, {"returnByValue", true}},
                         f.rawSession);
        if (r.value("/result/result/value"_json_pointer, "") != "0")
            return state.SkipWithError("bad raw result");
    }
}
BENCHMARK(BM_Baseline_RawEvaluate)->UseRealTime()->MinTime(1.0);

void BM_WebViewEvaluate(benchmark::State& state) {
    Fixture& f = F();
    if (!f.ok)
        return state.SkipWithError("no Chromium");
    for (auto _ : state) {
        bool done = false;
        std::string data;
        f.view->EvaluateJavaScript(SCRIPT, [&](const quorvel::engine::WebViewResult& r) {
            data = r.data;
            done = true;
        });
        FramesUntil(f.view, done, "an evaluation");
        if (data != "0")
            return state.SkipWithError("bad web view result");
    }
}
BENCHMARK(BM_WebViewEvaluate)->UseRealTime()->MinTime(1.0);

void BM_ClientPageCommand(benchmark::State& state) {
    Fixture& f = F();
    if (!f.ok)
        return state.SkipWithError("no Chromium");
    for (auto _ : state) {
        bool done = false, success = false;
        quorvel::QuorvelSystem::EvaluateCommand(quorvel::Command::OpenFriends, false,
                                                [&](const quorvel::ResponseData& r) {
                                                    success = r.success;
                                                    done = true;
                                                });
        FramesUntil(f.view, done, "a page command");
        if (!success)
            return state.SkipWithError("the page refused the command");
    }
}
BENCHMARK(BM_ClientPageCommand)->UseRealTime()->MinTime(1.0);

}  // namespace

// Prints each figure as a ratio to the raw round trip of the same run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchsupport::BaselineReporter reporter("the raw round trip", [](const std::string& name, double ns) {
        std::printf(", %.0f per second in sequence", 1e9 / ns);
        if (name.find("ClientPageCommand") != std::string::npos)
            std::printf(" (target: at most 1.2x, at least 500 per second)");
    });
    reporter.SetFigures([](const std::string& name, double ns) {
        if (name.find("ClientPageCommand") != std::string::npos)
            benchsupport::PrintFigure("webview.client_page_commands_per_s", 1e9 / ns, "per_s", ">=", 500,
                                      "page commands in sequence through the client queue");
    });
    reporter.SetFigurePrefix("webview");
    reporter.AddTarget("ClientPageCommand", "<=", 1.2);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Fixture& f = F();
    if (f.view) {
        std::printf("Chromium start to first evaluation: %.3f s\n", f.startSeconds);
        const GroupMemory memory = BrowserMemory(f.view->browserPid());
        std::printf(
            "Memory of the client's Chromium (%d processes): PSS %.1f MiB (RSS summed: %.1f MiB)\n",
            memory.processes, memory.pssMiB, memory.rssMiB);
        benchsupport::PrintInfo("webview.browser_pss", memory.pssMiB, "MiB",
                                "PSS summed over the browser's process group (RSS sum " +
                                    std::to_string(static_cast<int>(memory.rssMiB)) + " MiB)");
        benchsupport::PrintInfo("webview.start_to_first_evaluation", f.startSeconds, "s",
                                "Chromium start to the first evaluation's result");
    } else {
        std::printf("No Chromium found: nothing measured\n");
    }
    std::fflush(stdout);
    f.rawProcess.Stop();
    benchmark::Shutdown();
    return 0;
}
