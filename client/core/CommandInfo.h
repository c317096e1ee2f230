// One page command ready to send: its JavaScript, its command value, its
// request id and its callbacks, with the queue's bookkeeping (waiting for a
// confirmation, last hand-over to the web view).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "quorvel/client/core/JsonUtility.h"
#include "quorvel/client/core/QuorvelCommand.h"
#include "quorvel/client/core/ResponseData.h"

namespace quorvel {

class CommandInfo {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    /// 1: a command told the outcome of each evaluation through `callback`.
    static std::shared_ptr<CommandInfo> Create(quorvel::Command cmd, std::string code, bool openWindow,
                                               ResponseCallback callback);
    /// 2: a command without callbacks.
    static std::shared_ptr<CommandInfo> Create(quorvel::Command cmd, std::string code, bool openWindow);
    /// 3: a request: takes a request id (filling "<*id*>") and runs
    /// `callback` with the page's reply to that id.
    static std::shared_ptr<CommandInfo> Create(quorvel::Command cmd, std::string code, ResponseCallback callback);
    /// A command read from the saved queue (no callbacks, not registered).
    static std::shared_ptr<CommandInfo> Restore(const Json& saved);

    CommandInfo(quorvel::Command cmd, std::string code, bool openWindow, ResponseCallback callback,
                ResponseCallback delayedCallback);
    virtual ~CommandInfo() = default;

    bool OpenWindow() const { return m_OpenWindow; }
    void SetOpenWindow(bool v) { m_OpenWindow = v; }
    const std::string& Code() const { return m_Code; }
    /// The code as it may appear in a log line: a credentials login's
    /// arguments (a password among them) are left out.
    std::string LogText() const;
    void SetCode(std::string code) { m_Code = std::move(code); }
    quorvel::Command Command() const { return m_Command; }
    void SetCommand(quorvel::Command c) { m_Command = c; }
    int32_t ReqId() const { return m_ReqId; }
    void SetReqId(int32_t id) { m_ReqId = id; }

    /// A score or achievement report, kept until the page confirms it.
    bool DelayedRequestConfirm() const;
    /// The score report: later score reports wait behind it.
    bool IsRequestWithFixedOrder() const;
    /// Guild experience: its id only names the addition for the service,
    /// which counts an id once; no reply comes for it.
    bool IdNamesAnAddition() const;
    bool DelayedRequestWaiting() const { return m_DelayedRequestWaiting; }
    const std::optional<TimePoint>& StartedTime() const { return m_StartedTime; }
    /// A time marks a hand-over to the web view, whose result is then
    /// awaited; none (a new service object) awaits nothing.
    void SetStartedTime(std::optional<TimePoint> t);
    /// Handed over and its result not handled yet: the page may still take it on.
    bool AwaitingResult() const { return m_AwaitingResult; }
    void ResultArrived() { m_AwaitingResult = false; }
    /// Counts hand-overs, so a result can tell whether it is the latest.
    uint64_t SendSerial() const { return m_SendSerial; }

    /// Tells the immediate callback, when there is one.
    virtual void EvaluateCallback(const ResponseData& response);
    /// Reads a reply text as this command's reply record and tells the reply
    /// callback. Throws when the text is not valid JSON.
    std::unique_ptr<ResponseData> EvaluateDelayedCallback(std::string_view eventDataString);
    /// The same for a reply already parsed.
    std::unique_ptr<ResponseData> EvaluateDelayedCallback(const Json& reply);
    void StartWaiting() { m_DelayedRequestWaiting = true; }
    /// Whether the command is kept across restarts (20, 40, 41, 60).
    bool NeedToSave() const;
    /// Whether this queued command may give its place to a newer `cmd`.
    bool CouldBeReplaced(quorvel::Command cmd) const;

    /// {"m_OpenWindow":..,"m_Code":..,"m_Command":..,"m_ReqId":..}
    OrderedJson ToJson() const;

private:
    bool m_OpenWindow = false;
    std::string m_Code;
    quorvel::Command m_Command;
    int32_t m_ReqId = -1;
    bool m_DelayedRequestWaiting = false;
    ResponseCallback m_Callback;
    ResponseCallback m_DelayedRequestCallback;
    std::optional<TimePoint> m_StartedTime;
    uint64_t m_SendSerial = 0;
    bool m_AwaitingResult = false;
};

/// Runs a game's callback; what it throws is logged, never passed on.
void InvokeSafely(const ResponseCallback& callback, const ResponseData& response);

}  // namespace quorvel
