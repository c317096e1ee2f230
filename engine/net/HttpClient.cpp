// The HTTP client over one libcurl multi handle, moved on by a loop poller.
// Transfers and their completions are process-wide and touched only on the
// main thread; libcurl runs no threads of its own here (no signals, the
// threaded resolver aside, which reports through the multi handle).
#include "quorvel/engine/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Settings.h"

namespace quorvel::engine {

namespace {

struct Transfer {
    int id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    std::string statusLine;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    HttpClient::Completion done;
    // Set when the multi handle refused the transfer; reported by the next poll.
    std::string refused;

    ~Transfer();
};

struct ClientState {
    CURLM* multi = nullptr;
    // Finished handles kept for the next requests: a reset handle is much
    // cheaper than a new one.
    std::vector<CURL*> idle;
    std::map<int, std::unique_ptr<Transfer>> transfers;
    int nextId = 1;
    bool pollerAdded = false;
};

// Never destroyed: transfers and idle handles live until the process ends.
ClientState& S() {
    static auto* s = new ClientState();
    return *s;
}

constexpr size_t MAX_IDLE_HANDLES = 8;

Transfer::~Transfer() {
    if (easy) {
        auto& idle = S().idle;
        if (idle.size() < MAX_IDLE_HANDLES) {
            curl_easy_reset(easy);
            idle.push_back(easy);
        } else {
            curl_easy_cleanup(easy);
        }
    }
    if (headers)
        curl_slist_free_all(headers);
}

CURL* TakeHandle() {
    auto& idle = S().idle;
    if (idle.empty())
        return curl_easy_init();
    CURL* e = idle.back();
    idle.pop_back();
    return e;
}

CURLM* Multi() {
    auto& s = S();
    if (!s.multi) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        s.multi = curl_multi_init();
    }
    if (!s.pollerAdded) {
        s.pollerAdded = true;
        Loop::AddPoller([] { HttpClient::Poll(); });
    }
    return s.multi;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->body.append(data, size * count);
    return size * count;
}

// Keeps the last status line: after "100 Continue" or an interim answer the
// final one is what the caller gets as error text.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
            line.remove_suffix(1);
        }
        static_cast<Transfer*>(user)->statusLine = std::string(line);
    }
    return size * count;
}

long SecondsSetting(std::string_view name) {
    double v = Settings::GetNumber(name, 0);
    return v > 0 ? static_cast<long>(v * 1000.0) : 0;
}

void Configure(Transfer& t, const HttpRequest& request) {
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    // No total time-out: a slow answer is still an answer. Deployments that
    // want limits set them.
    if (long ms = SecondsSetting("http_connect_timeout"))
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ms);
    if (long ms = SecondsSetting("http_low_speed_time")) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, ms / 1000));
    }

    if (request.method == "GET" && !request.body) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method == "POST") {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
        } else {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        const std::string& body = request.body ? *request.body : std::string();
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }

    // A body must not wait a round trip for "100 Continue".
    t.headers = curl_slist_append(t.headers, "Expect:");
    for (const auto& [name, value] : request.headers) {
        // A line break would start a header of its own; such a header is
        // dropped (its value is never logged: it may be a token).
        if (name.empty() || HasLineBreak(name) || HasLineBreak(value)) {
            Log::Warning("HTTP header dropped because of a line break: " +
                         (HasLineBreak(name) ? std::string("?") : name));
            continue;
        }
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        t.headers = curl_slist_append(t.headers, line.c_str());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
}

HttpResponse Outcome(Transfer& t, CURLcode code) {
    HttpResponse r;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = status;
    r.body = std::move(t.body);
    if (code != CURLE_OK) {
        r.networkError = true;
        r.error =
            t.errorBuffer[0] ? std::string(t.errorBuffer) : std::string(curl_easy_strerror(code));
    } else if (status >= 400) {
        r.error = t.statusLine.empty() ? "HTTP error " + std::to_string(status) : t.statusLine;
    }
    return r;
}

}  // namespace

int HttpClient::Send(HttpRequest request, Completion done) {
    CURLM* multi = Multi();
    auto& s = S();
    auto t = std::make_unique<Transfer>();
    t->id = s.nextId++;
    t->done = std::move(done);
    t->easy = TakeHandle();
    Configure(*t, request);
    int id = t->id;
    CURLMcode added = curl_multi_add_handle(multi, t->easy);
    if (added != CURLM_OK)
        t->refused = curl_multi_strerror(added);
    s.transfers[id] = std::move(t);
    // Put the request on the wire now rather than at the next frame.
    int running = 0;
    curl_multi_perform(multi, &running);
    return id;
}

void HttpClient::Cancel(int id) {
    auto& s = S();
    auto it = s.transfers.find(id);
    if (it == s.transfers.end())
        return;
    if (it->second->refused.empty())
        curl_multi_remove_handle(s.multi, it->second->easy);
    s.transfers.erase(it);
}

size_t HttpClient::Pending() {
    return S().transfers.size();
}

void HttpClient::Poll() {
    auto& s = S();
    if (s.transfers.empty())
        return;
    int running = 0;
    curl_multi_perform(s.multi, &running);

    std::vector<std::pair<Completion, HttpResponse>> finished;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(s.multi, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        if (!t)
            continue;
        HttpResponse r = Outcome(*t, msg->data.result);
        curl_multi_remove_handle(s.multi, t->easy);
        finished.emplace_back(std::move(t->done), std::move(r));
        s.transfers.erase(t->id);
    }
    // Transfers that the multi handle refused never produce a message.
    for (auto it = s.transfers.begin(); it != s.transfers.end();) {
        if (it->second->refused.empty()) {
            ++it;
            continue;
        }
        HttpResponse r;
        r.networkError = true;
        r.error = it->second->refused;
        finished.emplace_back(std::move(it->second->done), std::move(r));
        it = s.transfers.erase(it);
    }

    // Completions run after the bookkeeping, so that they may start new
    // requests; a completion that throws does not stop the others.
    for (auto& [done, response] : finished) {
        if (!done)
            continue;
        try {
            done(response);
        } catch (const std::exception& e) {
            Log::Error(std::string("HTTP completion failed: ") + e.what());
        } catch (...) {
            Log::Error("HTTP completion failed");
        }
    }
}

void HttpClient::Wait(int timeoutMs) {
    auto& s = S();
    if (s.transfers.empty() || !s.multi || timeoutMs <= 0)
        return;
    // A transfer can end inside Send (a fast answer read by the perform that
    // sent the request); it then has no socket left to wake the poll, and
    // its end waits for the next Poll: no sleep then.
    int running = 0;
    curl_multi_perform(s.multi, &running);
    if (static_cast<size_t>(running) < s.transfers.size())
        return;
    curl_multi_poll(s.multi, nullptr, 0, timeoutMs, nullptr);
}

}  // namespace quorvel::engine
