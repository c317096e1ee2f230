// The facades' ways of queueing a command.
#include "quorvel/client/core/QuorvelBaseObject.h"

#include "quorvel/client/core/RequestsManager.h"
#include "quorvel/engine/core/Log.h"

namespace quorvel {

void QuorvelBaseObject::OpenWindow(quorvel::Command command, ResponseCallback doneCallback) {
    QuorvelSystem::EvaluateCommand(command, true, std::move(doneCallback));
}

namespace {
// Arguments that do not fit the template never reach the page: the caller
// is told, and nothing is queued.
bool Refused(quorvel::Command command, const std::string& tmpl, const QuorvelBaseObject::Args& args,
             const ResponseCallback& doneCallback) {
    auto problem = QuorvelCommand::ArgumentProblem(tmpl, args);
    if (!problem) return false;
    engine::Log::Error("Quorvel: command " + std::to_string(static_cast<int32_t>(command)) + " refused: " + *problem);
    ResponseData refusal;
    refusal.success = false;
    refusal.error = Error(Errors::Unknown, *problem);
    InvokeSafely(doneCallback, refusal);
    return true;
}
}  // namespace

void QuorvelBaseObject::EvalCodeFull(quorvel::Command command, ResponseCallback doneCallback, bool openWindow,
                                     bool highPriority, const Args& args) {
    const std::string& tmpl = QuorvelCommand::GetCommand(command);
    if (Refused(command, tmpl, args, doneCallback)) return;
    auto info = CommandInfo::Create(command, tmpl, openWindow, std::move(doneCallback));
    // An addition's id goes in first, like a request's (below), so that an
    // argument's own text "<*id*>" reaches the page as it is.
    if (info->IdNamesAnAddition())
        RequestsManager::NameCommand(info);
    info->SetCode(QuorvelCommand::Fill(info->Code(), args));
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
    const std::string& tmpl = QuorvelCommand::GetCommand(command);
    if (Refused(command, tmpl, args, doneCallback)) return;
    // The id goes into the template before the arguments, so that an
    // argument's own text "<*id*>" reaches the page as it is.
    auto info = CommandInfo::Create(command, tmpl, doneCallback ? std::move(doneCallback) : ResponseCallback{});
    info->SetCode(QuorvelCommand::Fill(info->Code(), args));
    QuorvelSystem::EvaluateCodeInJavaScript(std::move(info), false);
}

}  // namespace quorvel
