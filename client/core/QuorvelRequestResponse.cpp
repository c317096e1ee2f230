// Reply texts to page requests, in the layout the page reads.
#include "quorvel/client/core/QuorvelRequestResponse.h"

#include "quorvel/client/core/TextForms.h"

namespace quorvel {

void QuorvelRequestResponse::SendSuccess(const std::string& systemId, const ReplyAction& action) {
    if (action) action(systemId, "{\"success\": 1}");
}

void QuorvelRequestResponse::SendSuccess(const std::string& systemId, const std::string& jsonData,
                                         const ReplyAction& action) {
    if (action) action(systemId, "{\"success\": 1, \"data\":" + jsonData + "}");
}

void QuorvelRequestResponse::SendFailed(const std::string& systemId, const ReplyAction& action,
                                        const std::string& errorMessage, int errorCode) {
    if (!action) return;
    // The message is the game's text: written as a JSON string body, so a
    // quote in it cannot break the reply.
    const std::string body = TextForms::JsonStringBody(errorMessage);
    action(systemId, "{\"success\": 0, \"error\": {\"code\":" + std::to_string(errorCode) + ", \"message\": \"" +
                         body + "\"}}");
}

}  // namespace quorvel
