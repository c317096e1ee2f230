// The page's own requests: it asks the game a question and waits for the
// answer, which goes back through a reply function with the request's
// system id. "ask_new_guild" and "popup_appeared" expect an answer;
// "popup_button_clicked" runs a button of the latest popup.
#pragma once

#include <string>

#include "quorvel/client/core/QuorvelRequestResponse.h"

namespace quorvel {

class AskNewGuildRequest {
public:
    /// Asks OnNewGuildRequest; an error text refuses (code 1), none accepts.
    static void ApplyRequest(const std::string& eventData, const QuorvelRequestResponse::ReplyAction& action);
};

class PlayerPopupAppearedRequest {
public:
    /// Asks OnPopupOpened for buttons and answers with their text.
    static void ApplyRequest(const std::string& eventData, const QuorvelRequestResponse::ReplyAction& action);
    /// Runs the clicked button of the latest popup.
    static void ButtonClicked(const std::string& eventData);
};


}  // namespace quorvel
