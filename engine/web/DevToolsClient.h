// The DevTools protocol session over the browser pipe: numbered calls with
// a reply callback, and events by method name, optionally per target session.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "quorvel/engine/web/DevToolsPipe.h"

namespace quorvel::engine {

class DevToolsClient {
public:
    /// Receives the whole reply message: it holds "result" or "error".
    using ReplyHandler = std::function<void(const nlohmann::json& reply)>;
    using EventHandler = std::function<void(const std::string& method, const nlohmann::json& params,
                                            const std::string& sessionId)>;

    void Attach(int fd);
    /// Forgets the socket and every pending call (their handlers never run).
    void Detach();

    /// Sends a call on `sessionId` ("" for the browser itself); returns its id.
    int Call(const std::string& method, nlohmann::json params = nlohmann::json::object(),
             const std::string& sessionId = "", ReplyHandler onReply = nullptr);
    void SetEventHandler(EventHandler handler) { m_OnEvent = std::move(handler); }

    /// Reads what the browser sent and runs reply and event handlers, in the
    /// order the messages came. False once the pipe is closed.
    bool Poll();
    void WaitReadable(int timeoutMs) const { m_Pipe.WaitReadable(timeoutMs); }
    bool closed() const { return m_Pipe.closed(); }
    /// Calls still waiting for their reply.
    size_t pending() const { return m_Pending.size(); }

    /// Runs every pending handler with a made-up error reply (the browser
    /// went away); the handlers are gone afterwards.
    void FailPending(const std::string& message);
    /// The same for the calls on one session (its page crashed: they would
    /// never be answered).
    void FailSession(const std::string& sessionId, const std::string& message);

    /// The error text of a reply, "" when it has a result.
    static std::string ErrorText(const nlohmann::json& reply);

private:
    void Dispatch(const std::string& text);

    DevToolsPipe m_Pipe;
    int m_NextId = 1;
    struct Pending {
        ReplyHandler handler;
        std::string session;
    };
    std::map<int, Pending> m_Pending;
    EventHandler m_OnEvent;
};

}  // namespace quorvel::engine
