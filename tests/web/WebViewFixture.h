// The fixture of the web view tests: a real headless Chromium (a failure in
// CI when it is missing, a skip elsewhere), fixture pages from an in-process
// HTTP server on 127.0.0.1, and waits that run frames until the browser has
// answered, against a real-time deadline.
#pragma once

#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/web/BrowserProcess.h"
#include "quorvel/engine/web/ChromiumWebView.h"
#include "tests/support/EngineTest.h"

namespace webtest {

inline bool InCi() {
    const char* ci = ::getenv("CI");
    return ci && std::string(ci) == "true";
}

class WebViewTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (quorvel::engine::BrowserProcess::Locate().empty()) {
            if (InCi())
                FAIL()
                    << "no Chromium to test the web view with (CI needs chromium-headless-shell)";
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        }
    }

    void TearDown() override {
        // The browsers first: their keep-alive connections would hold the
        // server's stop for seconds.
        for (auto& [host, life] : m_Hosts)
            if (!life.expired())
                quorvel::engine::GameObject::Destroy(host);
        if (!m_Hosts.empty())
            RunFrames(1);
        if (m_Server) {
            m_Server->stop();
            m_Thread.join();
        }
        EngineTest::TearDown();
    }

    /// Serves `body` at `path` (as HTML unless told otherwise).
    void Serve(const std::string& path, std::string body,
               std::string type = "text/html; charset=utf-8") {
        StartServer();
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pages[path] = {std::move(body), std::move(type)};
    }

    std::string Url(const std::string& path) {
        StartServer();
        return "http://127.0.0.1:" + std::to_string(m_Port) + path;
    }

    /// A web view on a new object, with its events recorded.
    quorvel::engine::ChromiumWebView* MakeView() {
        auto* host = quorvel::engine::GameObject::Create("web");
        m_Hosts.emplace_back(host, host->LifeToken());
        auto* view = host->AddComponent<quorvel::engine::ChromiumWebView>();
        view->onMessageReceived = [this](quorvel::engine::WebView&, const std::string& url) {
            messages.push_back(url);
        };
        view->onPageErrorReceived = [this](quorvel::engine::WebView&, int code, const std::string& text) {
            errors.emplace_back(code, text);
        };
        return view;
    }

    /// Runs frames until `done` holds or `seconds` of real time passed.
    bool WaitUntil(const std::function<bool()>& done, double seconds = 15) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            RunFrames(1);
            if (done())
                break;
            if (m_View)
                m_View->WaitForBrowser(5);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    /// Loads `url` into `view` and waits until the page's document is complete.
    void LoadAndWait(quorvel::engine::ChromiumWebView* view, const std::string& url) {
        m_View = view;
        view->Load(url);
        ASSERT_TRUE(WaitUntil([&] {
            return Evaluate(view, "document.readyState", 2).data == "complete";
        })) << "page did not load: "
            << url;
    }

    /// Evaluates and waits for the completion.
    quorvel::engine::WebViewResult Evaluate(quorvel::engine::ChromiumWebView* view, const std::string& script,
                                   double seconds = 15) {
        m_View = view;
        auto outcome = std::make_shared<std::optional<quorvel::engine::WebViewResult>>();
        view->EvaluateJavaScript(script,
                                 [outcome](const quorvel::engine::WebViewResult& r) { *outcome = r; });
        WaitUntil([&] { return outcome->has_value(); }, seconds);
        return outcome->value_or(quorvel::engine::WebViewResult{"", "timeout", ""});
    }

    std::vector<std::string> messages;
    std::vector<std::pair<int, std::string>> errors;

private:
    void StartServer() {
        if (m_Server)
            return;
        m_Server = std::make_unique<httplib::Server>();
        m_Server->set_keep_alive_timeout(1);
        m_Server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            auto it = m_Pages.find(req.path);
            if (it == m_Pages.end()) {
                res.status = 404;
                res.set_content("<html><body>not here</body></html>", "text/html");
                return;
            }
            res.set_content(it->second.first, it->second.second.c_str());
        });
        m_Port = m_Server->bind_to_any_port("127.0.0.1");
        // Bound and listening already: the browser may connect before the thread runs.
        m_Thread = std::thread([this] { m_Server->listen_after_bind(); });
    }

    std::unique_ptr<httplib::Server> m_Server;
    std::thread m_Thread;
    int m_Port = 0;
    std::mutex m_Mutex;
    std::map<std::string, std::pair<std::string, std::string>> m_Pages;
    quorvel::engine::ChromiumWebView* m_View = nullptr;
    std::vector<std::pair<quorvel::engine::GameObject*, std::weak_ptr<void>>> m_Hosts;
};

}  // namespace webtest
