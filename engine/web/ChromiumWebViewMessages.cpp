// The Chromium web view's page messages: navigations of the page's frames
// to the message scheme, caught before they load, and handed on only from
// frames that speak for a trusted origin.
//
// The browser reports such a navigation twice, as a request and as a start.
// Under load it now and then leaves out the request (and the new frame's
// attachment) of an iframe created early in a document that committed in a
// new renderer; the start always comes. So a message is told by whichever
// of the two comes first (a balance per frame and address skips the other),
// and the frames of a start that names an unknown frame are read from the
// browser first.
#include <cctype>

#include "quorvel/engine/web/ChromiumWebView.h"

namespace quorvel::engine {

using nlohmann::json;

namespace {

std::string Text(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

bool IsMessage(const std::string& url, const std::string& scheme) {
    if (url.size() <= scheme.size() || url[scheme.size()] != ':')
        return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) !=
            std::tolower(static_cast<unsigned char>(scheme[i])))
            return false;
    return true;
}

// A browser that never sends one of the two keeps at most this many
// balances before they start afresh.
constexpr size_t MAX_BALANCES = 256;

}  // namespace

bool ChromiumWebView::Trusted(const std::string& frameId) const {
    // A frame that has not committed a document yet (a new iframe whose first
    // address is the message) speaks for the frame that holds it.
    std::string id = frameId;
    for (int depth = 0; depth < 32; ++depth) {
        auto it = m_Frames.find(id);
        if (it == m_Frames.end())
            return false;
        const std::string& origin = it->second.origin;
        if (!origin.empty() && origin != "://" && origin != "null")
            return m_TrustedOrigins.count(origin) > 0;
        if (it->second.parent.empty())
            return false;
        id = it->second.parent;
    }
    return false;
}

bool ChromiumWebView::FirstOfPair(const std::string& frameId, const std::string& url, int side) {
    if (m_MessageBalance.size() >= MAX_BALANCES)
        m_MessageBalance.clear();
    int& balance = m_MessageBalance[frameId + '\n' + url];
    // A balance on the other side means the other report told this one.
    const bool first = balance * side >= 0;
    balance += side;
    if (balance == 0)
        m_MessageBalance.erase(frameId + '\n' + url);
    return first;
}

void ChromiumWebView::OnNavigationRequested(const json& params, const std::string& sessionId) {
    std::string url = Text(params, "url");
    if (!IsMessage(url, messageScheme))
        return;
    std::string frameId = Text(params, "frameId");
    if (!FirstOfPair(frameId, url, +1))
        return;
    DeliverWhenKnown(frameId, url, sessionId);
}

void ChromiumWebView::OnNavigationStarted(const json& params, const std::string& sessionId) {
    std::string url = Text(params, "url");
    if (!IsMessage(url, messageScheme))
        return;
    std::string frameId = Text(params, "frameId");
    if (!FirstOfPair(frameId, url, -1))
        return;
    DeliverWhenKnown(frameId, url, sessionId);
}

void ChromiumWebView::DeliverWhenKnown(const std::string& frameId, const std::string& url,
                                       const std::string& sessionId) {
    if (m_Frames.count(frameId))
        return DeliverMessage(frameId, url);
    m_DevTools.Call(
        "Page.getFrameTree", json::object(), sessionId, [this, frameId, url](const json& reply) {
            if (m_State != State::Ready)
                return;
            ReadFrameTree(reply.value("/result/frameTree"_json_pointer, json::object()));
            DeliverMessage(frameId, url);
        });
}

void ChromiumWebView::ReadFrameTree(const json& tree) {
    const json frame = tree.value("frame", json::object());
    const std::string id = Text(frame, "id");
    if (!id.empty()) {
        FrameInfo& info = m_Frames[id];
        if (frame.contains("parentId"))
            info.parent = Text(frame, "parentId");
        if (info.origin.empty())
            info.origin = Text(frame, "securityOrigin");
    }
    for (const auto& child : tree.value("childFrames", json::array()))
        ReadFrameTree(child);
}

void ChromiumWebView::DeliverMessage(const std::string& frameId, const std::string& url) {
    if (!Trusted(frameId)) {
        auto it = m_Frames.find(frameId);
        Logger().Write(WebViewLogger::Warning,
                       "Ignored a page message from an untrusted frame (" +
                           (it != m_Frames.end() ? it->second.origin : "unknown") + ")");
        return;
    }
    Post([this, url] {
        if (onMessageReceived)
            onMessageReceived(*this, url);
    });
}

}  // namespace quorvel::engine
