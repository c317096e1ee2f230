// The engine's HTTP client: requests start at once from the main thread and
// their completions run on the main thread from the loop's once-per-frame
// poll, with status, buffered body and error text. TLS peer verification is
// always on; there is no total time-out, only optional connect and stall
// limits ("http_connect_timeout", "http_low_speed_time", in seconds).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::engine {

/// One request to send.
struct HttpRequest {
    /// "GET", "POST" or another method name.
    std::string method = "GET";
    std::string url;
    /// Sent in this order; SetHeader keeps one value per name.
    std::vector<std::pair<std::string, std::string>> headers;
    /// The raw upload body; none sends no body at all.
    std::optional<std::string> body;

    /// Replaces the value of a header of that name (names compare without
    /// case), otherwise appends it.
    void SetHeader(std::string_view name, std::string_view value);
    /// The value of a header; none when it is not set.
    std::optional<std::string> Header(std::string_view name) const;
};

/// What a request ended with.
struct HttpResponse {
    /// The HTTP status; 0 when no response arrived.
    long status = 0;
    /// The buffered response text (also for error statuses).
    std::string body;
    /// Empty on success. For a transport failure the transfer's own message;
    /// for a status of 400 or above the response's status line
    /// ("HTTP/1.1 403 Forbidden").
    std::string error;
    /// No usable HTTP response (refused, reset, DNS, TLS, time-out).
    bool networkError = false;

    bool httpError() const { return status >= 400; }
};

class HttpClient {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    /// Starts the request now and returns its id. `done` runs once, on the
    /// main thread, from the first frame's poll that sees the transfer end;
    /// never inside this call.
    static int Send(HttpRequest request, Completion done);
    /// Drops a transfer; its completion never runs. Unknown ids are ignored.
    static void Cancel(int id);
    /// Transfers started and not yet completed.
    static size_t Pending();
    /// What the loop runs once per frame: moves transfers on and runs the
    /// completions of those that ended. Callable directly by drivers that
    /// have no loop.
    static void Poll();
    /// Sleeps until a transfer's socket has something to do or `timeoutMs`
    /// pass, whichever comes first; at once when nothing is in flight. For
    /// drivers that wait between frames instead of spinning.
    static void Wait(int timeoutMs);
};

}  // namespace quorvel::engine
