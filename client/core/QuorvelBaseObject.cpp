// The facades' ways of queueing a command.
#include "client/core/QuorvelBaseObject.h"

namespace quorvel {

void QuorvelBaseObject::OpenWindow(quorvel::Command command, ResponseCallback doneCallback) {
    QuorvelSystem::EvaluateCommand(command, true, std::move(doneCallback));
}

void QuorvelBaseObject::EvalCodeFull(quorvel::Command command, ResponseCallback doneCallback, bool openWindow,
                                     bool highPriority, const Args& args) {
    auto info = CommandInfo::Create(command, QuorvelCommand::Format(command, args), openWindow,
                                    std::move(doneCallback));
    QuorvelSystem::EvaluateCodeInJavaScript(std::move(info), highPriority);
}

void QuorvelBaseObject::EvalCode(quorvel::Command command, ResponseCallback doneCallback, const Args& args) {
    EvalCodeFull(command, std::move(doneCallback), false, false, args);
}

void QuorvelBaseObject::EvalCodeAndOpen(quorvel::Command command, ResponseCallback doneCallback,
                                        const Args& args) {
    EvalCodeFull(command, std::move(doneCallback), true, false, args);
}

void QuorvelBaseObject::EvalCodeHighPriority(quorvel::Command command, ResponseCallback doneCallback,
                                             const Args& args) {
    EvalCodeFull(command, std::move(doneCallback), false, true, args);
}

void QuorvelBaseObject::EvalCodeDelayed(quorvel::Command command, ResponseCallback doneCallback,
                                        const Args& args) {
    auto info = CommandInfo::Create(command, QuorvelCommand::Format(command, args),
                                    doneCallback ? std::move(doneCallback) : ResponseCallback{});
    QuorvelSystem::EvaluateCodeInJavaScript(std::move(info), false);
}

}  // namespace quorvel
