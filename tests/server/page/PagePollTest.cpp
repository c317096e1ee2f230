// The real page in headless Chromium, with its chat polls answered by the
// test instead of the service: a poll answered at once with nothing new, or
// refused with a retry time, is never followed by a tight loop of polls.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "../SocialFixture.h"
#include "CdpBrowser.h"
#include "PageSession.h"

namespace testsupport {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Base64(const std::string& text) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(text[i]) << 16) |
                           (static_cast<unsigned char>(text[i + 1]) << 8) |
                           static_cast<unsigned char>(text[i + 2]);
        out += {digits[n >> 18], digits[(n >> 12) & 63], digits[(n >> 6) & 63], digits[n & 63]};
    }
    if (i + 1 == text.size()) {
        const unsigned n = static_cast<unsigned char>(text[i]) << 16;
        out += {digits[n >> 18], digits[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == text.size()) {
        const unsigned n = (static_cast<unsigned char>(text[i]) << 16) |
                           (static_cast<unsigned char>(text[i + 1]) << 8);
        out += {digits[n >> 18], digits[(n >> 12) & 63], digits[(n >> 6) & 63], '='};
    }
    return out;
}

struct Answer {
    int status;
    json headers;  // [{"name","value"}]
    std::string body;
};

class PagePoll : public PageBrowserTest {
protected:
    // Opens the page, takes its chat polls over and logs in as a guest.
    void LogIn(const std::string& device) {
        browser->Navigate(testsupport::PageAddress(service->Port(), device));
        ASSERT_TRUE(browser->WaitMessage("qv_ready")) << "the page never became ready";
        browser->Call("Fetch.enable", {{"patterns", {{{"urlPattern", "*/page/chat/poll*"}}}}});
        const size_t from = browser->Messages().size();
        browser->Eval("window.globalReactFunctions.apiAuthAsGuest('Poller')");
        ASSERT_TRUE(browser->WaitMessage("authorised", from));
    }

    // Answers every poll of the page with `answer` from its first poll on
    // for `window`; how many polls the page made in that time.
    int AnswerPolls(const Answer& answer, std::chrono::milliseconds window) {
        auto isPoll = [](const json& e) { return e.value("method", "") == "Fetch.requestPaused"; };
        auto first = browser->WaitEvent(isPoll, 10s);
        if (!first) {
            ADD_FAILURE() << "the page never polled";
            return 0;
        }
        const auto until = Clock::now() + window;
        int polls = 0;
        for (auto paused = first; paused;) {
            ++polls;
            browser->Call("Fetch.fulfillRequest", {{"requestId", (*paused)["requestId"]},
                                                   {"responseCode", answer.status},
                                                   {"responseHeaders", answer.headers},
                                                   {"body", Base64(answer.body)}});
            // A tight loop would make hundreds; stop counting well before.
            if (polls >= 100)
                break;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                break;
            paused = browser->WaitEvent(isPoll, left);
        }
        return polls;
    }
};

TEST_F(PagePoll, PollsAnsweredAtOnceWithNothingNewAreSpacedOut) {
    LogIn("device-empty");
    const Answer empty{200,
                       json::array({{{"name", "Content-Type"}, {"value", "application/json"}}}),
                       R"({"messages":[],"notices":[],"cursor":{"after":0,"notices_after":0}})"};
    // The page backs off from 1 s: within 3 s it asks three times at most.
    const int polls = AnswerPolls(empty, 3s);
    EXPECT_LE(polls, 3) << "the page polled " << polls << " times in 3 s";
    EXPECT_GE(polls, 1);
}

TEST_F(PagePoll, ARefusedPollWaitsTheTimeTheServiceAskedFor) {
    LogIn("device-refused");
    const Answer refused{429,
                         json::array({{{"name", "Content-Type"}, {"value", "application/json"}},
                                      {{"name", "Retry-After"}, {"value", "30"}}}),
                         R"({"code":1,"message":"TooManyPolls","retry_after":30})"};
    const int polls = AnswerPolls(refused, 4s);
    EXPECT_EQ(polls, 1) << "the page asked again before the 30 s the service asked for";
}

}  // namespace
}  // namespace testsupport
