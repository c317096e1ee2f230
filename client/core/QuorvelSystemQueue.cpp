// The service object's side of the page command queue (CommandQueue): the
// static senders every facade ends in, the hooks the queue sends through,
// the per-frame work and the restore of the saved form at start-up.
#include <utility>

#include "quorvel/client/core/CommandQueue.h"
#include "quorvel/client/core/PageSupervisor.h"
#include "quorvel/client/core/QuorvelSystem.h"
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
}  // namespace

// --- queueing -----------------------------------------------------------------

void QuorvelSystem::EvaluateCommand(quorvel::Command command, bool openWindow, ResponseCallback doneCallback) {
    EvaluateCodeInJavaScript(
        CommandInfo::Create(command, QuorvelCommand::GetCommand(command), openWindow, std::move(doneCallback)),
        false);
}

// CheckService runs first because it may initialize the service again; Instance is read
// afterwards, so the command goes to whichever object is current by then. Its result is ignored:
// without a web view the command is still queued and waits.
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
    m_Commands->Add(std::move(info), highPriority);
}

// A command passed in hears NotInitialized before the service is started again. False means only
// that there was no web view at the time of the call.
bool QuorvelSystem::CheckService(CommandInfo* cmd) {
    QuorvelSystem* inst = Instance();
    if (inst && inst->HasWebView()) return true;
    engine::Log::Error("Quorvel wasn't properly initialized");
    if (cmd) cmd->EvaluateCallback(Failure(Errors::NotInitialized, ERROR_NOT_INITIALIZED));
    InitializeQuorvel(GetConfig());
    return false;
}

void QuorvelSystem::DelayedCommandWasConfirmed(const std::shared_ptr<CommandInfo>& command) {
    if (QuorvelSystem* inst = Instance()) inst->m_Commands->Remove(command.get());
}

void QuorvelSystem::SendRequestReply(const std::string& sysId, const std::string& reply) {
    std::string code = QuorvelCommand::Format(quorvel::Command::RequestReply, {sysId, reply});
    EvaluateCodeInJavaScript(CommandInfo::Create(quorvel::Command::RequestReply, std::move(code), false), false);
}

const QuorvelSystem::Queue& QuorvelSystem::GetQueue() const { return m_Commands->Commands(); }
void QuorvelSystem::CheckQueue() { m_Commands->Check(); }
void QuorvelSystem::SaveQueue() { m_Commands->Save(engine::Time::realtimeSinceStartup()); }

// --- the queue's hooks ------------------------------------------------------------

CommandQueue::Hooks QuorvelSystem::QueueHooks() {
    CommandQueue::Hooks hooks;
    hooks.pageReady = [this] { return m_QVReactReady; };
    hooks.send = [this](const std::string& code, CommandQueue::ResultCallback done) {
        // A service object whose web view is gone is replaced here, and the
        // queue goes over to the new one with the command unsent: its
        // callback hears the answer of the send from there, once.
        if (!CheckService(nullptr) || !m_Supervisor) return false;
        m_Supervisor->Evaluate(code, engine::Guarded(*this, std::move(done)),
                               engine::Time::realtimeSinceStartup());
        return true;
    };
    hooks.accepted = [](const CommandInfo& cmd) { RememberLogin(cmd); };
    hooks.note = [this](const std::string& line) {
        if (auto* view = GetWebView()) view->Logger().Write(engine::WebViewLogger::Info, line);
    };
    return hooks;
}

// --- per frame ------------------------------------------------------------------

void QuorvelSystem::Update() {
    if (m_Discarded) return;
    UpdateWindow();
    if (m_Supervisor) m_Supervisor->Update(engine::Time::realtimeSinceStartup(), m_WebViewVisible);
    m_Commands->Update(engine::Time::deltaTime(), engine::Time::realtimeSinceStartup());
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

// --- the saved queue at start-up --------------------------------------------------

engine::Task LoadQueueTask(QuorvelSystem* owner) {
    owner->m_Commands->ReadSaved();
    // Appended once the page can be reached; a hand-over before that takes
    // what was read along and appends it in the next service object.
    while (!QuorvelSystem::Instance() || !QuorvelSystem::Instance()->HasWebView()) {
        co_await engine::Wait(0.1f);
    }
    owner->m_Commands->AppendLoaded();
}

void QuorvelSystem::StartLoadTask() { StartTask(LoadQueueTask(this)); }

}  // namespace quorvel
