// Answers to the page's own requests: the reply text handed, with the
// request's system id, to a reply function (QuorvelSystem::SendRequestReply).
#pragma once

#include <functional>
#include <string>

namespace quorvel {

class QuorvelRequestResponse {
public:
    using ReplyAction = std::function<void(const std::string& systemId, const std::string& reply)>;

    /// Dispatches a page request that expects an answer ("ask_new_guild",
    /// "popup_appeared"); `prms` is the argument text, `action` the reply function.
    static void Create(const std::string& type, const std::string& prms, const ReplyAction& action);
    /// Dispatches "popup_button_clicked".
    static void Create(const std::string& type, const std::string& prms);

    /// `{"success": 1}`
    static void SendSuccess(const std::string& systemId, const ReplyAction& action);
    /// `{"success": 1, "data":<jsonData>}`
    static void SendSuccess(const std::string& systemId, const std::string& jsonData, const ReplyAction& action);
    /// `{"success": 0, "error": {"code":<code>, "message": "<message>"}}`
    static void SendFailed(const std::string& systemId, const ReplyAction& action, const std::string& errorMessage,
                           int errorCode);
};

}  // namespace quorvel
