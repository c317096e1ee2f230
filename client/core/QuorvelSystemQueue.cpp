// The page command queue of the service object: queueing with replacement
// and priority, the one-command-per-check sending, result handling, the
// per-frame work and the saved queue.
#include <algorithm>
#include <chrono>
#include <utility>

#include "quorvel/client/core/CommandsInfo.h"
#include "quorvel/client/core/PageSupervisor.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/client/core/RequestsManager.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/store/FilePrefs.h"

namespace quorvel {

namespace {
ResponseData Failure(Errors code, std::string message = {}) {
    ResponseData r;
    r.success = false;
    r.error = Error(code, std::move(message));
    return r;
}
ResponseData Success() {
    ResponseData r;
    r.success = true;
    return r;
}
const char* const REPLACED = "A newer command of the same kind took its place in the queue";
}  // namespace

// --- queueing -----------------------------------------------------------------

void QuorvelSystem::EvaluateCommand(quorvel::Command command, bool openWindow, ResponseCallback doneCallback) {
    EvaluateCodeInJavaScript(
        CommandInfo::Create(command, QuorvelCommand::GetCommand(command), openWindow, std::move(doneCallback)),
        false);
}

void QuorvelSystem::EvaluateCodeInJavaScript(std::shared_ptr<CommandInfo> info, bool highPriority) {
    if (!info) return;
    CheckService(nullptr);
    QuorvelSystem* inst = Instance();
    if (!inst) return;
    inst->QueueCommand(std::move(info), highPriority);
}

void QuorvelSystem::QueueCommand(std::shared_ptr<CommandInfo> info, bool highPriority) {
    if (info->OpenWindow()) OpenQuorvel();
    // Opening may have replaced a broken service object.
    QuorvelSystem* inst = Instance();
    if (inst && inst != this) {
        inst->QueueCommand(std::move(info), highPriority);
        return;
    }

    for (size_t i = 1; i < m_Queue.size(); ++i) {
        if (m_Queue[i]->CouldBeReplaced(info->Command())) {
            NoteChange(*m_Queue[i]);
            NoteChange(*info);
            std::shared_ptr<CommandInfo> replaced = std::exchange(m_Queue[i], std::move(info));
            // One in flight may still be taken on by the page; its result decides.
            if (!replaced->AwaitingResult()) TellReplaced(replaced, true);
            return;
        }
    }
    NoteChange(*info);
    if (highPriority) {
        m_Queue.insert(m_Queue.begin(), std::move(info));
        return;
    }
    m_Queue.push_back(std::move(info));
    if (m_Queue.size() == 1) {
        CheckQueue();
        return;
    }
    DropOldReportAtLimit();
}

void QuorvelSystem::DropOldReportAtLimit() {
    if (m_Queue.size() < MAX_QUEUE_LENGTH) return;
    for (size_t i = 0; i < m_Queue.size(); ++i) {
        if (!m_Queue[i]->DelayedRequestConfirm()) continue;
        engine::Log::Error("Removed old request " + std::to_string(i) + " > " + m_Queue[i]->LogText());
        NoteChange(*m_Queue[i]);
        m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void QuorvelSystem::NoteChange(const CommandInfo& cmd) {
    if (cmd.NeedToSave()) m_SaveWanted = true;
}

bool QuorvelSystem::CheckService(CommandInfo* cmd) {
    QuorvelSystem* inst = Instance();
    if (inst && inst->HasWebView()) return true;
    engine::Log::Error("Quorvel wasn't properly initialized");
    if (cmd) cmd->EvaluateCallback(Failure(Errors::NotInitialized, ERROR_NOT_INITIALIZED));
    InitializeQuorvel(GetConfig());
    return false;
}

void QuorvelSystem::DelayedCommandWasConfirmed(const std::shared_ptr<CommandInfo>& command) {
    if (QuorvelSystem* inst = Instance()) inst->RemoveFromQueue(command.get());
}

void QuorvelSystem::RemoveFromQueue(const CommandInfo* cmd) {
    auto it = std::find_if(m_Queue.begin(), m_Queue.end(), [cmd](const auto& e) { return e.get() == cmd; });
    if (it == m_Queue.end()) return;
    NoteChange(**it);
    m_Queue.erase(it);
}

bool QuorvelSystem::IsQueued(const CommandInfo* cmd) const {
    return std::any_of(m_Queue.begin(), m_Queue.end(), [cmd](const auto& e) { return e.get() == cmd; });
}

void QuorvelSystem::TellReplaced(const std::shared_ptr<CommandInfo>& cmd, bool immediateToo) {
    const Error error(Errors::Unknown, REPLACED);
    if (immediateToo) cmd->EvaluateCallback(Failure(error.code, error.message));
    RequestsManager::AnswerUntaken(cmd, error);
}

void QuorvelSystem::SendRequestReply(const std::string& sysId, const std::string& reply) {
    std::string code = QuorvelCommand::Format(quorvel::Command::RequestReply, {sysId, reply});
    EvaluateCodeInJavaScript(CommandInfo::Create(quorvel::Command::RequestReply, std::move(code), false), false);
}

// --- sending ------------------------------------------------------------------

void QuorvelSystem::CheckQueue() {
    m_CurrentQueueCheckTime = 0;
    if (m_Queue.empty() || !m_QVReactReady) return;

    const auto now = engine::Time::UtcNow();
    const auto resendAfter = std::chrono::seconds(MAX_DELAYED_CONFIRMATIONS);
    std::shared_ptr<CommandInfo> chosen;
    bool scoreReportWaiting = false;
    for (const auto& e : m_Queue) {
        if (scoreReportWaiting && e->IsRequestWithFixedOrder()) continue;
        if (!e->DelayedRequestWaiting() || !e->StartedTime()) {
            chosen = e;
            break;
        }
        if (e->IsRequestWithFixedOrder()) scoreReportWaiting = true;
        if (now - *e->StartedTime() >= resendAfter) {
            chosen = e;
            break;
        }
    }
    if (!chosen) return;
    if (!CheckService(nullptr)) {
        // The queue went over to a new service object with this command in
        // it: its callback hears the answer of the send from there, so -1
        // would be a second answer. Only a command left behind hears it.
        if (!HeldByAQueue(chosen.get()))
            chosen->EvaluateCallback(Failure(Errors::NotInitialized, ERROR_NOT_INITIALIZED));
        return;
    }
    if (!m_Supervisor) return;

    chosen->SetStartedTime(now);
    const uint64_t serial = chosen->SendSerial();
    m_Supervisor->Evaluate(chosen->Code(),
                           engine::Guarded(*this,
                                           [this, chosen, serial](const engine::WebViewResult& r) {
                                               HandleResult(chosen, serial, r);
                                           }),
                           engine::Time::realtimeSinceStartup());
}

void QuorvelSystem::HandleResult(const std::shared_ptr<CommandInfo>& cmd, uint64_t serial,
                                 const engine::WebViewResult& r) {
    // Handed over again since: only the latest hand-over counts.
    if (cmd->SendSerial() != serial) return;
    cmd->ResultArrived();

    ResponseData outcome;
    if (r.resultCode != "0") {
        cmd->EvaluateCallback(Failure(Errors::Unknown, "Error occurred: " + r.resultCode));
        outcome.success = false;
        outcome.error = Error::GetQuorvelNotReadyError();
    } else if (r.data == "0") {
        cmd->EvaluateCallback(Success());
        outcome = Success();
    } else if (r.data.empty()) {
        outcome.success = false;
        outcome.error = Error::GetQuorvelNotReadyError();
        cmd->EvaluateCallback(outcome);
    } else {
        auto parsed = JsonUtility::Parse(r.data);
        if (parsed && parsed->is_object()) {
            outcome.FromJson(*parsed);
            if (outcome.success) {
                outcome = Success();
                cmd->EvaluateCallback(Success());
            } else {
                ResponseData told;
                told.success = false;
                told.error = outcome.error;
                cmd->EvaluateCallback(told);
            }
        } else {
            engine::Log::Error("Quorvel: cannot read the page's result of " + cmd->LogText() + ": " + r.data);
            cmd->EvaluateCallback(Failure(Errors::Unknown, r.data));
            outcome = Success();
        }
    }

    if (outcome.success) {
        RememberLogin(*cmd);
        if (cmd->DelayedRequestConfirm()) cmd->StartWaiting();
        else RemoveFromQueue(cmd.get());
        CheckQueue();
        return;
    }
    const Errors code = outcome.error.value_or(Error()).code;
    if ((code == Errors::NotAuthorized || code == Errors::QuorvelNotReady) && !IsQueued(cmd.get())) {
        // Replaced while in flight: nothing holds it for another try. Its
        // immediate callback has just heard this result.
        TellReplaced(cmd, false);
        return;
    }
    if (code == Errors::NotAuthorized) {
        if (auto* view = GetWebView()) view->Logger().Write(engine::WebViewLogger::Info, "Not authorized, w8");
        return;
    }
    if (code == Errors::QuorvelNotReady) {
        if (auto* view = GetWebView()) view->Logger().Write(engine::WebViewLogger::Info, "Not ready, w8");
        return;
    }
    RemoveFromQueue(cmd.get());
    // Refused outright: a request's reply will not come either.
    RequestsManager::AnswerUntaken(cmd, outcome.error.value_or(Error()));
    CheckQueue();
}

// --- per frame ------------------------------------------------------------------

void QuorvelSystem::Update() {
    if (m_Discarded) return;
    UpdateWindow();
    if (m_Supervisor) m_Supervisor->Update(engine::Time::realtimeSinceStartup(), m_WebViewVisible);
    m_CurrentQueueCheckTime += engine::Time::deltaTime();
    if (m_CurrentQueueCheckTime > CHECK_QUEUE_PERIOD) CheckQueue();
    // Saved as soon as the saved kinds change (one write per frame at most),
    // so a quit or a kill between two periodic saves loses nothing.
    if (m_SaveWanted || engine::Time::realtimeSinceStartup() - m_LastSaveTime > REQUESTS_SAVE_TIME) SaveQueue();
}

void QuorvelSystem::OnApplicationPause(bool paused) {
    // The store mirrors the queue, so a resume has nothing to read back;
    // reading it again would only queue doubles. A page that is down is
    // tried again at once: the player is back.
    if (m_Discarded) return;
    if (!paused) {
        if (m_Supervisor) m_Supervisor->Resumed(engine::Time::realtimeSinceStartup());
        return;
    }
    SaveQueue();
}

void QuorvelSystem::OnApplicationQuit() {
    if (!m_Discarded) SaveQueue();
}

// --- the saved queue ------------------------------------------------------------

void QuorvelSystem::SaveQueue() {
    m_LastSaveTime = engine::Time::realtimeSinceStartup();
    m_SaveWanted = false;
    std::vector<std::shared_ptr<CommandInfo>> saved;
    for (const auto& e : m_Queue) {
        if (e->NeedToSave()) saved.push_back(e);
    }
    // Read at start-up and waiting for the web view: still to be kept.
    for (const auto& e : m_Loading) saved.push_back(e);
    auto& prefs = engine::FilePrefs::Instance();
    if (saved.empty()) {
        prefs.DeleteKey(PREFS_KEY);
    } else {
        prefs.SetString(PREFS_KEY, CommandsInfo(saved).ToJsonText());
    }
    prefs.Flush();
}

bool QuorvelSystem::IsDouble(const CommandInfo& cmd, const Queue& also) const {
    if (cmd.ReqId() < 0) return false;
    auto same = [&cmd](const std::shared_ptr<CommandInfo>& e) { return e->ReqId() == cmd.ReqId(); };
    return std::any_of(m_Queue.begin(), m_Queue.end(), same) || std::any_of(also.begin(), also.end(), same);
}

engine::Task LoadQueueTask(QuorvelSystem* owner) {
    auto& prefs = engine::FilePrefs::Instance();
    const std::string text = prefs.GetString(QuorvelSystem::PREFS_KEY, "");
    if (text.empty()) co_return;
    auto info = CommandsInfo::FromJsonText(text);
    if (!info) {
        engine::Log::Error("The saved page commands are not readable and were left out");
        co_return;
    }
    // A request id stands for one command: a second copy of it (a store
    // written by an older build) is left out, and the table points at the
    // copy that is queued.
    for (const auto& c : info->Commands()) {
        if (owner->IsDouble(*c, owner->m_Loading)) continue;
        RequestsManager::AddLoadedRequest(c);
        owner->m_Loading.push_back(c);
    }
    while (!QuorvelSystem::Instance() || !QuorvelSystem::Instance()->HasWebView()) {
        co_await engine::Wait(0.1f);
    }
    QuorvelSystem::Queue loaded = std::move(owner->m_Loading);
    owner->m_Loading.clear();
    owner->AppendLoaded(loaded);
}

void QuorvelSystem::StartLoadTask() { StartTask(LoadQueueTask(this)); }

void QuorvelSystem::AppendLoaded(const Queue& loaded) {
    for (const auto& c : loaded) {
        if (IsDouble(*c, {})) continue;
        m_Queue.push_back(c);
        DropOldReportAtLimit();
    }
    // The key stays: it is written again with the queue, so a crash before
    // a restored command is confirmed does not lose it.
    m_SaveWanted = true;
}

}  // namespace quorvel
