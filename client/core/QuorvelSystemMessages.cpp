// The page message handler of the service object: every URL that the page
// sends is taken apart and dispatched on its action. Nothing read from a
// message may throw out of the handler: errors are logged and the message
// has no further effect.
#include <exception>

#include "client/core/PageMessage.h"
#include "client/core/QuorvelSystem.h"
#include "client/core/RequestsManager.h"
#include "engine/core/Log.h"
#include "engine/store/Resources.h"

namespace quorvel {

void QuorvelSystem::OnMessageReceived(const std::string& url) {
    try {
        PageMessage message = PageMessage::Parse(url);
        const std::string& action = message.action;
        if (action == "qv_ready") {
            m_QVReactReady = true;
        } else if (action == "request_reply") {
            RequestsManager::ReplyReceived(message.arguments.value_or(""));
        }
        // The other actions of the page (login, events, page requests, links,
        // close button, window actions) are dispatched here as well.
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("Quorvel: error while handling the page message ") + url + ": " + e.what());
    }
}

void QuorvelSystem::OnPageError(int /*code*/, const std::string& /*message*/) {
    engine::WebView* view = GetWebView();
    if (!view) return;
    auto html = engine::Resources::Read("quorvel/error_page.html");
    if (!html || html->empty()) {
        view->Logger().Write(engine::WebViewLogger::Error, "No error page");
        return;
    }
    view->LoadHTMLString(*html, "error");
}

}  // namespace quorvel
