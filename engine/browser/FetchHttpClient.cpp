// The browser's HTTP client: one browser fetch per request. The browser
// ends transfers between frames; their completions wait for the loop's
// once-per-frame poll, so they run on the main thread as on the desktop and
// never inside Send. TLS is the browser's, which always verifies the peer.
#include <emscripten/fetch.h>

#include <cstring>
#include <map>
#include <memory>

#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/net/HttpClient.h"

namespace quorvel::engine {

namespace {

struct Transfer {
    int id = 0;
    emscripten_fetch_t* fetch = nullptr;
    std::vector<std::string> headerText;
    std::vector<const char*> headerPointers;
    std::string body;
    HttpClient::Completion done;
    bool finished = false;
    HttpResponse response;
};

struct State {
    std::map<int, std::unique_ptr<Transfer>> transfers;
    int nextId = 1;
    bool polled = false;
};

State& S() {
    static State s;
    if (!s.polled) {
        s.polled = true;
        Loop::AddPoller([] { HttpClient::Poll(); });
    }
    return s;
}

void Ended(emscripten_fetch_t* fetch) {
    auto& s = S();
    int id = static_cast<int>(reinterpret_cast<intptr_t>(fetch->userData));
    auto it = s.transfers.find(id);
    if (it == s.transfers.end()) {
        emscripten_fetch_close(fetch);
        return;
    }
    Transfer& t = *it->second;
    HttpResponse& r = t.response;
    r.status = fetch->status;
    if (fetch->data && fetch->numBytes > 0) r.body.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
    if (r.status == 0) {
        // The browser tells a page no more than this about a failed transfer.
        r.networkError = true;
        r.error = "The browser could not reach " + std::string(fetch->url ? fetch->url : "the address");
    } else if (r.status >= 400) {
        std::string reason(fetch->statusText, strnlen(fetch->statusText, sizeof fetch->statusText));
        r.error = "HTTP/1.1 " + std::to_string(r.status) + (reason.empty() ? "" : " " + reason);
    }
    t.finished = true;
    t.fetch = nullptr;
    emscripten_fetch_close(fetch);
}

}  // namespace

int HttpClient::Send(HttpRequest request, Completion done) {
    auto& s = S();
    auto t = std::make_unique<Transfer>();
    t->id = s.nextId++;
    t->done = std::move(done);
    for (auto& [name, value] : request.headers) {
        t->headerText.push_back(name);
        t->headerText.push_back(value);
    }
    for (auto& text : t->headerText) t->headerPointers.push_back(text.c_str());
    t->headerPointers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, request.method.c_str(), sizeof attr.requestMethod - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestHeaders = t->headerPointers.data();
    if (request.body) {
        t->body = std::move(*request.body);
        attr.requestData = t->body.data();
        attr.requestDataSize = t->body.size();
    }
    attr.userData = reinterpret_cast<void*>(static_cast<intptr_t>(t->id));
    attr.onsuccess = Ended;
    attr.onerror = Ended;
    int id = t->id;
    Transfer* raw = t.get();
    s.transfers.emplace(id, std::move(t));
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, request.url.c_str());
    // A request the browser refuses at once has ended (and been closed) already.
    if (!raw->finished) raw->fetch = fetch;
    return id;
}

void HttpClient::Cancel(int id) {
    auto& s = S();
    auto it = s.transfers.find(id);
    if (it == s.transfers.end()) return;
    // Closing a transfer in flight aborts it; its end is then never reported.
    if (it->second->fetch) emscripten_fetch_close(it->second->fetch);
    s.transfers.erase(it);
}

size_t HttpClient::Pending() { return S().transfers.size(); }

void HttpClient::Poll() {
    auto& s = S();
    std::vector<std::unique_ptr<Transfer>> ended;
    for (auto it = s.transfers.begin(); it != s.transfers.end();) {
        if (it->second->finished) {
            ended.push_back(std::move(it->second));
            it = s.transfers.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& t : ended)
        if (t->done) t->done(t->response);
}

// The browser runs the frames; nothing here may block it.
void HttpClient::Wait(int /*timeoutMs*/) {}

}  // namespace quorvel::engine
