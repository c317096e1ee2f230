// Matching DevTools replies to their calls and handing out events.
#include "quorvel/engine/web/DevToolsClient.h"

#include <exception>
#include <vector>

#include "quorvel/engine/core/Log.h"

namespace quorvel::engine {

using nlohmann::json;

// Pairs numbered calls with their replies over one pipe and passes everything else on as events.
// Call stores the handler under its id, Poll reads the waiting messages, and Dispatch uses the id
// to find the handler again or gives the message to the event handler. When replies can no longer
// come, FailPending or FailSession answers the waiting handlers with an error; attaching or
// detaching drops them silently, so failing them has to come first.
void DevToolsClient::Attach(int fd) {
    m_Pipe.Attach(fd);
    m_Pending.clear();
}

void DevToolsClient::Detach() {
    m_Pipe.Detach();
    m_Pending.clear();
}

int DevToolsClient::Call(const std::string& method, json params, const std::string& sessionId,
                         ReplyHandler onReply) {
    // Numbering runs on across Attach and Detach, so an id from an earlier pipe does not come up
    // again for a new call.
    int id = m_NextId++;
    json msg = {{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!sessionId.empty())
        msg["sessionId"] = sessionId;
    // Without a handler nothing is stored, and the reply is later dropped in Dispatch as an
    // unknown id.
    if (onReply)
        m_Pending[id] = {std::move(onReply), sessionId};
    // Invalid UTF-8 in a script must not throw out of the frame: replace it.
    m_Pipe.Send(msg.dump(-1, ' ', false, json::error_handler_t::replace));
    return id;
}

bool DevToolsClient::Poll() {
    std::vector<std::string> texts;
    bool open = m_Pipe.Receive(texts);
    for (const auto& text : texts) {
        // Text from outside: a handler that trips over an odd message loses
        // that message only, never the frame.
        try {
            Dispatch(text);
        } catch (const std::exception& e) {
            Log::Warning(std::string("DevTools: cannot handle a message from the browser: ") +
                         e.what());
        }
    }
    // Returned only after the loop, so messages that came in just before the pipe closed are still
    // handled.
    return open;
}

void DevToolsClient::Dispatch(const std::string& text) {
    // The false turns parse exceptions off; bad text yields a discarded value, tested next.
    json msg = json::parse(text, nullptr, false);
    if (msg.is_discarded() || !msg.is_object()) {
        Log::Warning("DevTools: unreadable message from the browser");
        return;
    }
    if (auto id = msg.find("id"); id != msg.end() && id->is_number_integer()) {
        auto it = m_Pending.find(id->get<int>());
        if (it == m_Pending.end())
            return;
        // Moved out and erased before it runs, because the handler may issue calls or detach,
        // which changes m_Pending.
        ReplyHandler handler = std::move(it->second.handler);
        m_Pending.erase(it);
        handler(msg);
    } else if (auto method = msg.find("method"); method != msg.end() && method->is_string()) {
        if (!m_OnEvent)
            return;
        static const json EMPTY = json::object();
        auto params = msg.find("params");
        auto session = msg.find("sessionId");
        m_OnEvent(method->get<std::string>(), params != msg.end() ? *params : EMPTY,
                  session != msg.end() && session->is_string() ? session->get<std::string>() : "");
    }
}

void DevToolsClient::FailPending(const std::string& message) {
    // Handlers run from a local map, so a call made by one of them lands in the emptied m_Pending
    // and is not failed along with the old ones.
    auto pending = std::move(m_Pending);
    m_Pending.clear();
    json reply = {{"error", {{"code", -32000}, {"message", message}}}};
    for (auto& [id, p] : pending)
        p.handler(reply);
}

void DevToolsClient::FailSession(const std::string& sessionId, const std::string& message) {
    // Collected first and run after the loop, since a handler that changed m_Pending could
    // invalidate the iterator.
    std::vector<ReplyHandler> failed;
    for (auto it = m_Pending.begin(); it != m_Pending.end();) {
        if (it->second.session == sessionId) {
            failed.push_back(std::move(it->second.handler));
            it = m_Pending.erase(it);
        } else {
            ++it;
        }
    }
    json reply = {{"error", {{"code", -32000}, {"message", message}}}};
    for (auto& handler : failed)
        handler(reply);
}

std::string DevToolsClient::ErrorText(const json& reply) {
    auto err = reply.find("error");
    if (err == reply.end())
        return "";
    if (err->is_object()) {
        auto m = err->find("message");
        if (m != err->end() && m->is_string())
            return m->get<std::string>();
    }
    // An error without a message string is returned as its JSON, so {"code":5} comes back as that
    // text and is not mistaken for success.
    return err->dump();
}

}  // namespace quorvel::engine
