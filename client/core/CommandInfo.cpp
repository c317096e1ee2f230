// Commands: construction, the queue's rules per command, reply reading and
// the saved form.
#include "quorvel/client/core/CommandInfo.h"

#include <exception>

#include "quorvel/client/core/RequestsManager.h"
#include "quorvel/engine/core/Log.h"

namespace quorvel {

// Whatever a callback throws ends here as a log line, so it cannot unwind into the code that is
// handling the reply. An empty callback is skipped.
void InvokeSafely(const ResponseCallback& callback, const ResponseData& response) {
    if (!callback) return;
    try {
        callback(response);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("Exception in a Quorvel callback: ") + e.what());
    } catch (...) {
        engine::Log::Error("Exception in a Quorvel callback");
    }
}

CommandInfo::CommandInfo(quorvel::Command cmd, std::string code, bool openWindow, ResponseCallback callback,
                         ResponseCallback delayedCallback)
    : m_OpenWindow(openWindow),
      m_Code(std::move(code)),
      m_Command(cmd),
      m_Callback(std::move(callback)),
      m_DelayedRequestCallback(std::move(delayedCallback)) {}

std::shared_ptr<CommandInfo> CommandInfo::Create(quorvel::Command cmd, std::string code, bool openWindow,
                                                 ResponseCallback callback) {
    return std::make_shared<CommandInfo>(cmd, std::move(code), openWindow, std::move(callback), nullptr);
}

// With neither callback set, both evaluate methods run nothing for such a command. Restore builds
// on this overload.
std::shared_ptr<CommandInfo> CommandInfo::Create(quorvel::Command cmd, std::string code, bool openWindow) {
    return std::make_shared<CommandInfo>(cmd, std::move(code), openWindow, nullptr, nullptr);
}

// The callback goes into the delayed slot, so EvaluateCallback never runs it;
// EvaluateDelayedCallback does. This is the one overload that registers the command with
// RequestsManager, which happens before the caller gets it back.
std::shared_ptr<CommandInfo> CommandInfo::Create(quorvel::Command cmd, std::string code,
                                                 ResponseCallback callback) {
    auto info = std::make_shared<CommandInfo>(cmd, std::move(code), false, nullptr, std::move(callback));
    RequestsManager::AddRequest(info);
    return info;
}

// Callbacks are not part of the saved form, so a restored command has none. The bool third
// argument selects the overload that does not register the command, and the saved request id is
// put back afterwards.
std::shared_ptr<CommandInfo> CommandInfo::Restore(const Json& saved) {
    bool openWindow = false;
    std::string code;
    int32_t command = 0;
    int32_t reqId = -1;
    JsonUtility::Read(saved, "m_OpenWindow", openWindow);
    JsonUtility::Read(saved, "m_Code", code);
    JsonUtility::Read(saved, "m_Command", command);
    JsonUtility::Read(saved, "m_ReqId", reqId);
    auto info = Create(static_cast<quorvel::Command>(command), std::move(code), openWindow);
    info->m_ReqId = reqId;
    return info;
}

bool CommandInfo::DelayedRequestConfirm() const {
    return m_Command == quorvel::Command::ReportLeaderboardScoresAsync ||
           m_Command == quorvel::Command::ReportAchievementProgressAsync;
}

// Narrower than DelayedRequestConfirm: achievement progress is listed there but not here.
bool CommandInfo::IsRequestWithFixedOrder() const {
    return m_Command == quorvel::Command::ReportLeaderboardScoresAsync;
}

bool CommandInfo::IdNamesAnAddition() const {
    return m_Command == quorvel::Command::AddGuildExperience;
}

// A time marks the command as awaiting its result and nullopt clears that. The serial rises in
// both cases, so a value noted before either change no longer matches.
void CommandInfo::SetStartedTime(std::optional<TimePoint> t) {
    m_StartedTime = t;
    m_AwaitingResult = t.has_value();
    ++m_SendSerial;
}

void CommandInfo::EvaluateCallback(const ResponseData& response) { InvokeSafely(m_Callback, response); }

// Text that does not parse throws before the callback runs, and InvokeSafely does not cover that,
// so callers must be ready for the exception.
std::unique_ptr<ResponseData> CommandInfo::EvaluateDelayedCallback(std::string_view eventDataString) {
    auto parsed = JsonUtility::Parse(eventDataString);
    if (!parsed) throw std::runtime_error("Reply is not valid JSON: " + std::string(eventDataString));
    return EvaluateDelayedCallback(*parsed);
}

// The command decides which record type the reply is read into. The callback sees the record
// first, then ownership passes to the caller, so a callback must copy what it wants to keep.
std::unique_ptr<ResponseData> CommandInfo::EvaluateDelayedCallback(const Json& reply) {
    auto record = QuorvelCommand::ParseResponse(m_Command, reply);
    InvokeSafely(m_DelayedRequestCallback, *record);
    return record;
}

bool CommandInfo::NeedToSave() const { return QuorvelCommand::Saved(m_Command); }

// This command's own rule decides, and cmd is the newcomer. Window commands are recognised by
// number, 1 to 6, so under AnyWindowCommand a cmd of 6 replaces this one and 7 does not.
// Renumbering the enum changes the outcome.
bool CommandInfo::CouldBeReplaced(quorvel::Command cmd) const {
    auto isWindow = [](quorvel::Command c) {
        auto v = static_cast<int32_t>(c);
        return v >= 1 && v <= 6;
    };
    switch (QuorvelCommand::ReplacedBy(m_Command)) {
        case QuorvelCommand::Replacement::AnyWindowCommand: return isWindow(cmd);
        case QuorvelCommand::Replacement::SameCommand: return cmd == m_Command;
        case QuorvelCommand::Replacement::Never: return false;
    }
    return false;
}

// The keys must match those Restore reads. The command is stored as its number, so renumbering the
// enum would give saved commands another meaning.
OrderedJson CommandInfo::ToJson() const {
    OrderedJson j = OrderedJson::object();
    j["m_OpenWindow"] = m_OpenWindow;
    j["m_Code"] = m_Code;
    j["m_Command"] = static_cast<int32_t>(m_Command);
    j["m_ReqId"] = m_ReqId;
    return j;
}

// The credentials command carries the password among its arguments, so its text is cut at the
// first '(' and closed with "(...);". Other commands are logged whole.
std::string CommandInfo::LogText() const {
    if (m_Command != quorvel::Command::AuthorizeWithCredentials) return m_Code;
    size_t open = m_Code.find('(');
    return (open == std::string::npos ? m_Code : m_Code.substr(0, open)) + "(...);";
}

}  // namespace quorvel
