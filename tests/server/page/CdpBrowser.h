// A small DevTools-protocol driver of Debian's headless Chromium for the
// page tests: one page target over --remote-debugging-pipe, evaluation,
// screenshots, request holding, and the page's quorvel:// messages.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// One message of the page: quorvel://<action>?<arguments>.
struct PageMessage {
    std::string action;
    nlohmann::json args;  // null when the message has none
};

class CdpBrowser {
public:
    // Starts the browser with a phone-sized viewport; null with `why` set
    // when no Chromium can be started here. `extraArgs` go on its command line.
    static std::unique_ptr<CdpBrowser> Launch(int width, int height, std::string& why,
                                              const std::vector<std::string>& extraArgs = {});
    ~CdpBrowser();
    CdpBrowser(const CdpBrowser&) = delete;
    CdpBrowser& operator=(const CdpBrowser&) = delete;

    // Sends a command to the page and waits for its result (throws on an
    // error answer or when none comes within `limit`).
    nlohmann::json Call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                        std::chrono::milliseconds limit = std::chrono::seconds(15));
    void Navigate(const std::string& url);
    // The value of a JavaScript expression (promises awaited), by value.
    nlohmann::json Eval(const std::string& expression);
    // Polls `expression` until it is true or `limit` passes.
    bool WaitFor(const std::string& expression, std::chrono::milliseconds limit = std::chrono::seconds(10));
    std::vector<uint8_t> ScreenshotPng();

    // Every page message so far, in order of arrival.
    std::vector<PageMessage> Messages();
    // Waits for the first message of `action` after index `from`.
    std::optional<PageMessage> WaitMessage(const std::string& action, size_t from = 0,
                                           std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits for a request_reply with this id after `from`.
    std::optional<PageMessage> WaitReply(int id, size_t from = 0,
                                         std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits for an event that `match` accepts; its params.
    std::optional<nlohmann::json> WaitEvent(const std::function<bool(const nlohmann::json&)>& match,
                                            std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    CdpBrowser() = default;
    void Send(const nlohmann::json& message);
    void ReadLoop();
    nlohmann::json CallOn(const std::string& session, const std::string& method, const nlohmann::json& params,
                          std::chrono::milliseconds limit);

    pid_t m_pid = -1;
    int m_toBrowser = -1;
    int m_fromBrowser = -1;
    std::string m_profile;
    std::string m_session;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_nextId = 1;
    std::vector<nlohmann::json> m_results;  // answers by id, kept until taken
    std::deque<nlohmann::json> m_events;
    std::vector<PageMessage> m_messages;
    bool m_closed = false;
};

}  // namespace testsupport
