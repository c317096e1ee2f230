// One chat message to many held long polls across the services of a
// cluster: how long until the last poll it is for has its answer, and how
// many statements the database ran from the send until then (the send
// itself, the services' reads of it, and whatever the message woke).
#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/PgStatements.h"

namespace benchsupport {

struct FanoutListener {
    int port = 0;
    std::string token;
    std::string quorvelId;
};

struct FanoutResult {
    double lastAnswerMs = -1;  // send to the last answer of those it is for
    double statements = -1;    // from the send until then
    int answered = 0;          // polls answered with the message
    int heldWhenSent = 0;
};

// Holds one poll (on "general") per listener, sends `message` from
// `speaker` to `channel` ("general", or "dm:<quorvel id>" of `target`),
// and measures until the polls it is for are answered: every listener for
// the channel, the one target for a direct message. The others are let go
// afterwards with a message to "general". `waitingPolls` is the cluster's
// count of held polls.
inline FanoutResult ChatFanout(const std::vector<FanoutListener>& listeners,
                               const FanoutListener& speaker, const std::string& channel,
                               int target, const std::string& dbUrl,
                               const std::function<double()>& waitingPolls) {
    using nlohmann::json;
    using Clock = std::chrono::steady_clock;
    FanoutResult result;
    const size_t n = listeners.size();
    std::vector<int64_t> cursors(n, 0);
    for (size_t i = 0; i < n; ++i) {
        httplib::Client c("127.0.0.1", listeners[i].port);
        auto r = c.Get("/page/chat/poll?channels=general&wait=0",
                       {{"Authorization", "Bearer " + listeners[i].token}});
        if (!r || r->status != 200)
            return result;
        cursors[i] = json::parse(r->body)["cursor"].value("after", int64_t{0});
    }
    std::vector<Clock::time_point> at(n);
    std::vector<char> got(n, 0);
    std::atomic<int> done{0};
    std::vector<std::thread> polls;
    for (size_t i = 0; i < n; ++i)
        polls.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", listeners[i].port);
            c.set_read_timeout(40);
            auto r = c.Get(("/page/chat/poll?channels=general&wait=1&after=" +
                            std::to_string(cursors[i]))
                               .c_str(),
                           {{"Authorization", "Bearer " + listeners[i].token}});
            at[i] = Clock::now();
            got[i] = r && r->status == 200 && !json::parse(r->body)["messages"].empty();
            ++done;
        });
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (waitingPolls() < static_cast<double>(n) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    result.heldWhenSent = static_cast<int>(waitingPolls());
    const double before = StatementCalls(dbUrl);
    auto send = [&](const std::string& to, const std::string& text) {
        httplib::Client c("127.0.0.1", speaker.port);
        json body = {{"channel_id", to}, {"message", text}};
        auto r = c.Post("/page/chat/send", {{"Authorization", "Bearer " + speaker.token}},
                        body.dump(), "application/json");
        return r && r->status == 200;
    };
    const auto sent = Clock::now();
    if (!send(channel, "fan-out")) {
        send("general", "let go");
        for (auto& t : polls)
            t.join();
        return result;
    }
    const bool direct = channel != "general";
    const auto until = Clock::now() + std::chrono::seconds(10);
    // Busy-looking for the answers would cost the services' cores.
    while (Clock::now() < until) {
        if (direct ? done >= 1 : done == static_cast<int>(n))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double after = StatementCalls(dbUrl);
    if (direct)
        send("general", "let go");
    for (auto& t : polls)
        t.join();
    Clock::time_point last = sent;
    for (size_t i = 0; i < n; ++i)
        if (got[i] && (!direct || static_cast<int>(i) == target)) {
            ++result.answered;
            last = std::max(last, at[i]);
        }
    result.lastAnswerMs = std::chrono::duration<double, std::milli>(last - sent).count();
    if (before >= 0 && after >= 0)
        result.statements = after - before;
    return result;
}

}  // namespace benchsupport
