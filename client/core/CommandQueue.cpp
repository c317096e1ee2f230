// The page command queue: queueing, sending, the page's results and the
// saved form.
#include "quorvel/client/core/CommandQueue.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "quorvel/client/core/CommandsInfo.h"
#include "quorvel/client/core/RequestsManager.h"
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

CommandQueue::CommandQueue(Hooks hooks, engine::FilePrefs& store)
    : m_Hooks(std::move(hooks)), m_Store(store) {}

void CommandQueue::HandOverTo(Hooks hooks) {
    m_Hooks = std::move(hooks);
    // A result of the old page, should one still come, finds another serial.
    for (const auto& c : m_Queue)
        c->SetStartedTime(std::nullopt);
    m_SinceCheck = 0;
}

// --- queueing -----------------------------------------------------------------

void CommandQueue::Add(std::shared_ptr<CommandInfo> info, bool highPriority) {
    for (size_t i = 1; i < m_Queue.size(); ++i) {
        if (m_Queue[i]->CouldBeReplaced(info->Command())) {
            NoteChange(*m_Queue[i]);
            NoteChange(*info);
            std::shared_ptr<CommandInfo> replaced = std::exchange(m_Queue[i], std::move(info));
            // One in flight may still be taken on by the page; its result decides.
            if (!replaced->AwaitingResult())
                TellReplaced(replaced, true);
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
        Check();
        return;
    }
    DropOldReportAtLimit();
}

void CommandQueue::DropOldReportAtLimit() {
    if (m_Queue.size() < MAX_QUEUE_LENGTH)
        return;
    for (size_t i = 0; i < m_Queue.size(); ++i) {
        if (!m_Queue[i]->DelayedRequestConfirm())
            continue;
        engine::Log::Error("Removed old request " + std::to_string(i) + " > " +
                           m_Queue[i]->LogText());
        NoteChange(*m_Queue[i]);
        m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void CommandQueue::NoteChange(const CommandInfo& cmd) {
    if (cmd.NeedToSave())
        m_SaveWanted = true;
}

void CommandQueue::Remove(const CommandInfo* cmd) {
    auto it = std::find_if(m_Queue.begin(), m_Queue.end(),
                           [cmd](const auto& e) { return e.get() == cmd; });
    if (it == m_Queue.end())
        return;
    NoteChange(**it);
    m_Queue.erase(it);
}

bool CommandQueue::Holds(const CommandInfo* cmd) const {
    return std::any_of(m_Queue.begin(), m_Queue.end(),
                       [cmd](const auto& e) { return e.get() == cmd; }) ||
           std::any_of(m_Loading.begin(), m_Loading.end(),
                       [cmd](const auto& e) { return e.get() == cmd; });
}

void CommandQueue::TellReplaced(const std::shared_ptr<CommandInfo>& cmd, bool immediateToo) {
    const Error error(Errors::Unknown, REPLACED);
    if (immediateToo)
        cmd->EvaluateCallback(Failure(error.code, error.message));
    RequestsManager::AnswerUntaken(cmd, error);
}

// --- sending ------------------------------------------------------------------

void CommandQueue::Check() {
    m_SinceCheck = 0;
    if (m_Queue.empty() || !m_Hooks.pageReady || !m_Hooks.pageReady() || !m_Hooks.send)
        return;

    const auto now = engine::Time::UtcNow();
    const auto resendAfter = std::chrono::seconds(MAX_DELAYED_CONFIRMATIONS);
    std::shared_ptr<CommandInfo> chosen;
    bool scoreReportWaiting = false;
    for (const auto& e : m_Queue) {
        if (scoreReportWaiting && e->IsRequestWithFixedOrder())
            continue;
        if (!e->DelayedRequestWaiting() || !e->StartedTime()) {
            chosen = e;
            break;
        }
        if (e->IsRequestWithFixedOrder())
            scoreReportWaiting = true;
        if (now - *e->StartedTime() >= resendAfter) {
            chosen = e;
            break;
        }
    }
    if (!chosen)
        return;

    // Marked before the send: a page may answer at once.
    const auto before = chosen->StartedTime();
    chosen->SetStartedTime(now);
    const uint64_t serial = chosen->SendSerial();
    // A copy: the send may hand this queue over, which replaces the hooks.
    const auto send = m_Hooks.send;
    const bool sent = send(chosen->Code(), [this, chosen, serial](const engine::WebViewResult& r) {
        HandleResult(chosen, serial, r);
    });
    // Not sent: it stays queued, unanswered, as it was. The send may have
    // handed this queue over already, which unsent it too.
    if (!sent && chosen->SendSerial() == serial)
        chosen->SetStartedTime(before);
}

void CommandQueue::HandleResult(const std::shared_ptr<CommandInfo>& cmd, uint64_t serial,
                                const engine::WebViewResult& r) {
    // Handed over again since: only the latest hand-over counts.
    if (cmd->SendSerial() != serial)
        return;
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
            engine::Log::Error("Quorvel: cannot read the page's result of " + cmd->LogText() +
                               ": " + r.data);
            cmd->EvaluateCallback(Failure(Errors::Unknown, r.data));
            outcome = Success();
        }
    }

    if (outcome.success) {
        if (m_Hooks.accepted)
            m_Hooks.accepted(*cmd);
        if (cmd->DelayedRequestConfirm())
            cmd->StartWaiting();
        else
            Remove(cmd.get());
        Check();
        return;
    }
    const Errors code = outcome.error.value_or(Error()).code;
    if ((code == Errors::NotAuthorized || code == Errors::QuorvelNotReady) && !Holds(cmd.get())) {
        // Replaced while in flight: nothing holds it for another try. Its
        // immediate callback has just heard this result.
        TellReplaced(cmd, false);
        return;
    }
    if (code == Errors::NotAuthorized) {
        if (m_Hooks.note)
            m_Hooks.note("Not authorized, w8");
        return;
    }
    if (code == Errors::QuorvelNotReady) {
        if (m_Hooks.note)
            m_Hooks.note("Not ready, w8");
        return;
    }
    Remove(cmd.get());
    // Refused outright: a request's reply will not come either.
    RequestsManager::AnswerUntaken(cmd, outcome.error.value_or(Error()));
    Check();
}

// --- per frame ------------------------------------------------------------------

void CommandQueue::Update(float deltaTime, double realtime) {
    m_SinceCheck += deltaTime;
    if (m_SinceCheck > CHECK_QUEUE_PERIOD)
        Check();
    // Saved as soon as the saved kinds change (one write per frame at most),
    // so a quit or a kill between two periodic saves loses nothing.
    if (m_SaveWanted || realtime - m_LastSaveTime > REQUESTS_SAVE_TIME)
        Save(realtime);
}

// --- the saved form -------------------------------------------------------------

void CommandQueue::Save(double realtime) {
    m_LastSaveTime = realtime;
    m_SaveWanted = false;
    Queue saved;
    for (const auto& e : m_Queue) {
        if (e->NeedToSave())
            saved.push_back(e);
    }
    // Read at start-up and waiting for the page: still to be kept.
    for (const auto& e : m_Loading)
        saved.push_back(e);
    if (saved.empty()) {
        m_Store.DeleteKey(PREFS_KEY);
    } else {
        m_Store.SetString(PREFS_KEY, CommandsInfo(saved).ToJsonText());
    }
    m_Store.Flush();
}

bool CommandQueue::IsDouble(const CommandInfo& cmd, const Queue& also) const {
    if (cmd.ReqId() < 0)
        return false;
    auto same = [&cmd](const std::shared_ptr<CommandInfo>& e) { return e->ReqId() == cmd.ReqId(); };
    return std::any_of(m_Queue.begin(), m_Queue.end(), same) ||
           std::any_of(also.begin(), also.end(), same);
}

void CommandQueue::ReadSaved() {
    const std::string text = m_Store.GetString(PREFS_KEY, "");
    if (text.empty())
        return;
    auto info = CommandsInfo::FromJsonText(text);
    if (!info) {
        engine::Log::Error("The saved page commands are not readable and were left out");
        return;
    }
    // A request id stands for one command: a second copy of it (a store
    // written by an older build) is left out, and the table points at the
    // copy that is queued.
    for (const auto& c : info->Commands()) {
        if (IsDouble(*c, m_Loading))
            continue;
        RequestsManager::AddLoadedRequest(c);
        m_Loading.push_back(c);
    }
}

void CommandQueue::AppendLoaded() {
    if (m_Loading.empty())
        return;
    Queue loaded = std::move(m_Loading);
    m_Loading.clear();
    for (const auto& c : loaded) {
        if (IsDouble(*c, {}))
            continue;
        m_Queue.push_back(c);
        DropOldReportAtLimit();
    }
    // The key stays: it is written again with the queue, so a crash before
    // a restored command is confirmed does not lose it.
    m_SaveWanted = true;
}

}  // namespace quorvel
