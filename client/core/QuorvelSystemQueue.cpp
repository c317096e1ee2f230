// The page command queue of the service object: queueing with replacement
// and priority, the one-command-per-check sending, result handling, the
// per-frame work and the saved queue.
#include <algorithm>
#include <chrono>

#include "client/core/CommandsInfo.h"
#include "client/core/QuorvelSystem.h"
#include "client/core/RequestsManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/store/FilePrefs.h"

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
            m_Queue[i] = std::move(info);
            return;
        }
    }
    if (highPriority) {
        m_Queue.insert(m_Queue.begin(), std::move(info));
        return;
    }
    m_Queue.push_back(std::move(info));
    if (m_Queue.size() == 1) {
        CheckQueue();
        return;
    }
    if (m_Queue.size() >= MAX_QUEUE_LENGTH) {
        for (size_t i = 0; i < m_Queue.size(); ++i) {
            if (!m_Queue[i]->DelayedRequestConfirm()) continue;
            engine::Log::Error("Removed old request " + std::to_string(i) + " > " + m_Queue[i]->LogText());
            m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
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
    if (it != m_Queue.end()) m_Queue.erase(it);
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
    if (!CheckService(chosen.get())) return;

    chosen->SetStartedTime(now);
    const uint64_t serial = chosen->SendSerial();
    GetWebView()->EvaluateJavaScript(
        chosen->Code(), engine::Guarded(*this, [this, chosen, serial](const engine::WebViewResult& r) {
            HandleResult(chosen, serial, r);
        }));
}

void QuorvelSystem::HandleResult(const std::shared_ptr<CommandInfo>& cmd, uint64_t serial,
                                 const engine::WebViewResult& r) {
    // Handed over again since: only the latest hand-over counts.
    if (cmd->SendSerial() != serial) return;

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
        if (cmd->DelayedRequestConfirm()) cmd->StartWaiting();
        else RemoveFromQueue(cmd.get());
        CheckQueue();
        return;
    }
    const Errors code = outcome.error.value_or(Error()).code;
    if (code == Errors::NotAuthorized) {
        if (auto* view = GetWebView()) view->Logger().Write(engine::WebViewLogger::Info, "Not authorized, w8");
        return;
    }
    if (code == Errors::QuorvelNotReady) {
        if (auto* view = GetWebView()) view->Logger().Write(engine::WebViewLogger::Info, "Not ready, w8");
        return;
    }
    RemoveFromQueue(cmd.get());
    CheckQueue();
}

// --- per frame ------------------------------------------------------------------

void QuorvelSystem::Update() {
    UpdateWindow();
    m_CurrentQueueCheckTime += engine::Time::deltaTime();
    if (m_CurrentQueueCheckTime > CHECK_QUEUE_PERIOD) CheckQueue();
    if (engine::Time::realtimeSinceStartup() - m_LastSaveTime > REQUESTS_SAVE_TIME) SaveQueue();
}

void QuorvelSystem::OnApplicationPause(bool paused) {
    if (m_Discarded) return;
    if (paused) SaveQueue();
    else StartLoadTask();
}

// --- the saved queue ------------------------------------------------------------

void QuorvelSystem::SaveQueue() {
    m_LastSaveTime = engine::Time::realtimeSinceStartup();
    std::vector<std::shared_ptr<CommandInfo>> saved;
    for (const auto& e : m_Queue) {
        if (e->NeedToSave()) saved.push_back(e);
    }
    auto& prefs = engine::FilePrefs::Instance();
    if (saved.empty()) {
        prefs.DeleteKey(PREFS_KEY);
    } else {
        prefs.SetString(PREFS_KEY, CommandsInfo(saved).ToJsonText());
        for (auto& e : saved) e->MarkPersisted();
    }
    prefs.Flush();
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
    for (const auto& c : info->Commands()) RequestsManager::AddLoadedRequest(c);
    while (!QuorvelSystem::Instance() || !QuorvelSystem::Instance()->HasWebView()) {
        co_await engine::Wait(0.1f);
    }
    owner->AppendLoaded(info->Commands());
}

void QuorvelSystem::StartLoadTask() { StartTask(LoadQueueTask(this)); }

void QuorvelSystem::AppendLoaded(const std::vector<std::shared_ptr<CommandInfo>>& loaded) {
    // A run on resume, or two runs that overlap, read commands that are
    // still queued: those doubles are left out, and the table keeps pointing
    // at the queued copy, whose confirmation removes it.
    // Only what was queued before this run can be a double; the commands it
    // appends are not compared again.
    const size_t queuedBefore = m_Queue.size();
    std::vector<bool> matched(queuedBefore, false);
    for (const auto& c : loaded) {
        bool isDouble = false;
        for (size_t i = 0; i < queuedBefore && !isDouble; ++i) {
            const auto& q = m_Queue[i];
            if (matched[i] || !q->Persisted()) continue;
            bool same = c->ReqId() >= 0 ? q->ReqId() == c->ReqId()
                                        : q->ReqId() < 0 && q->Command() == c->Command() && q->Code() == c->Code();
            if (!same) continue;
            matched[i] = true;
            isDouble = true;
            RequestsManager::AddLoadedRequest(q);
        }
        if (isDouble) continue;
        c->MarkPersisted();
        m_Queue.push_back(c);
    }
    // The restored commands stay in the store until they leave the queue, so
    // a crash before their confirmation does not lose them.
    SaveQueue();
}

}  // namespace quorvel
