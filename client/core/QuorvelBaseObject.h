// The base of the static facades (MainController, Social, User, Chat, Auth):
// turns a command and its arguments into a queued CommandInfo.
#pragma once

#include <functional>
#include <vector>

#include "quorvel/client/core/CommandInfo.h"
#include "quorvel/client/core/QuorvelCommand.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/client/core/TypedReply.h"

namespace quorvel {

class QuorvelBaseObject {
public:
    using Args = std::vector<CommandArg>;

    /// A command without arguments that opens the window, normal priority.
    static void OpenWindow(quorvel::Command command, ResponseCallback doneCallback = nullptr);
    /// An immediate command: `doneCallback` hears the outcome of each evaluation.
    static void EvalCodeFull(quorvel::Command command, ResponseCallback doneCallback, bool openWindow,
                             bool highPriority, const Args& args = {});
    static void EvalCode(quorvel::Command command, ResponseCallback doneCallback, const Args& args = {});
    static void EvalCodeAndOpen(quorvel::Command command, ResponseCallback doneCallback, const Args& args = {});
    /// Goes to the front of the queue.
    static void EvalCodeHighPriority(quorvel::Command command, ResponseCallback doneCallback,
                                     const Args& args = {});
    /// A request command: `doneCallback` hears the page's reply to its id.
    static void EvalCodeDelayed(quorvel::Command command, ResponseCallback doneCallback, const Args& args = {});
    /// A request whose reply reaches `doneCallback` only as a `T`.
    template <typename T>
    static void EvalCodeAdvanced(quorvel::Command command, std::function<void(const T&)> doneCallback,
                                 const Args& args = {}) {
        // A refusal reaches the caller as its own record type.
        if (auto problem = QuorvelCommand::ArgumentProblem(QuorvelCommand::GetCommand(command), args)) {
            EvalCodeDelayed(command, nullptr, args);  // logs the refusal
            if (doneCallback) doneCallback(QuorvelCommand::GetErrorResponse<T>(Errors::Unknown, *problem));
            return;
        }
        EvalCodeDelayed(command, TypedReply<T>(std::move(doneCallback)), args);
    }
};

}  // namespace quorvel
