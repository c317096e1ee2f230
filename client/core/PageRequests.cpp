// Page requests. Reading a record that is not valid JSON throws, so the
// message handler logs it and the message has no further effect.
#include "quorvel/client/core/PageRequests.h"

#include "quorvel/client/core/Errors.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/PopupButtons.h"

namespace quorvel {

namespace {
// Answers the questions the page puts to the game and passes popup clicks on. Create picks a
// handler by the type text: the overload with a reply action serves the types that expect an
// answer, the other serves clicks. A question's handler reads its record, raises the matching
// event and replies under the record's SysId.
template <typename T>
T ReadRecord(const std::string& text) {
    return JsonUtility::FromJsonTextOrThrow<T>(text, "the arguments");
}
}  // namespace

void AskNewGuildRequest::ApplyRequest(const std::string& eventData,
                                      const QuorvelRequestResponse::ReplyAction& action) {
    auto ev = ReadRecord<AskNewGuildEvent>(eventData);
    std::optional<std::string> error = Events::OnNewGuildRequest.Raise(ev);
    // An empty error text counts as acceptance, just like no result at all.
    if (!error || error->empty()) {
        QuorvelRequestResponse::SendSuccess(ev.SysId(), action);
    } else {
        QuorvelRequestResponse::SendFailed(ev.SysId(), action, *error, static_cast<int>(Errors::Unknown));
    }
}

void PlayerPopupAppearedRequest::ApplyRequest(const std::string& eventData,
                                              const QuorvelRequestResponse::ReplyAction& action) {
    auto ev = ReadRecord<PopupAppearedEvent>(eventData);
    auto buttons = Events::OnPopupOpened.Raise(ev);
    // Either the event's result or the pointer inside it can be missing; a plain success still
    // goes out, since the page waits for an answer.
    if (buttons && *buttons) {
        QuorvelRequestResponse::SendSuccess(ev.SysId(), (*buttons)->Parse(), action);
    } else {
        QuorvelRequestResponse::SendSuccess(ev.SysId(), action);
    }
}

void PlayerPopupAppearedRequest::ButtonClicked(const std::string& eventData) {
    auto ev = ReadRecord<PopupButtonClickedEvent>(eventData);
    // The local shared_ptr keeps this set alive while the action runs, even if the action creates
    // a new popup and so replaces the active one.
    if (auto popup = PopupButtons::ActivePopup()) popup->ButtonClicked(ev.ButtonId());
}

void QuorvelRequestResponse::Create(const std::string& type, const std::string& prms, const ReplyAction& action) {
    if (type == "ask_new_guild") AskNewGuildRequest::ApplyRequest(prms, action);
    else if (type == "popup_appeared") PlayerPopupAppearedRequest::ApplyRequest(prms, action);
}

// A type not tested here is dropped without a word, as in the overload above.
void QuorvelRequestResponse::Create(const std::string& type, const std::string& prms) {
    if (type == "popup_button_clicked") PlayerPopupAppearedRequest::ButtonClicked(prms);
}

}  // namespace quorvel
