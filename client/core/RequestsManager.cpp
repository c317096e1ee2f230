// Id allocation, wrapping after the largest 32-bit id, and reply dispatch.
// Ids stay unique across runs of one install: before handing out ids the
// counter reserves a block of them in the preferences file, and a new run
// starts past the last reserved block, so even a killed run's ids are not
// handed out again (the service drops a report whose id it saw recently).
#include "quorvel/client/core/RequestsManager.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/FilePrefs.h"

namespace quorvel {

namespace {
constexpr const char* NEXT_ID_KEY = "QV_next_request_id";
// Ids handed out per write of the preferences file.
constexpr int32_t RESERVED_BLOCK = 1024;

int32_t After(int32_t id, int32_t count) {
    const int64_t span = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    return static_cast<int32_t>((static_cast<int64_t>(id) + count) % span);
}

struct State {
    State() {
        // A value that is no valid id (a hand-edited file) starts at 0.
        const int stored = engine::FilePrefs::Instance().GetInt(NEXT_ID_KEY, 0);
        m_UniqueIds = stored < 0 ? 0 : stored;
    }
    int32_t m_UniqueIds = 0;
    int32_t m_Reserved = 0;  // ids still covered by the reservation on file
    std::map<int32_t, std::shared_ptr<CommandInfo>> m_AllRequests;
};
State& S() {
    static State s;
    return s;
}

void ReserveIds() {
    auto& prefs = engine::FilePrefs::Instance();
    prefs.SetInt(NEXT_ID_KEY, After(S().m_UniqueIds, RESERVED_BLOCK));
    if (!prefs.Flush()) engine::Log::Error("Reserved request ids were not stored; a later run may repeat them");
    S().m_Reserved = RESERVED_BLOCK;
}

bool IsFinalRefusal(Errors code) {
    return code == Errors::NoSuchLeaderboard || code == Errors::NoSuchAchievement ||
           code == Errors::WrongAchievementType || code == Errors::AchievementIsNotPublished;
}

void ReplaceAll(std::string& text, std::string_view what, const std::string& with) {
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size())) {
        text.replace(pos, what.size(), with);
    }
}
}  // namespace

int32_t RequestsManager::RequestId() {
    if (S().m_Reserved == 0) ReserveIds();
    int32_t id = S().m_UniqueIds;
    S().m_UniqueIds = After(id, 1);
    --S().m_Reserved;
    return id;
}

void RequestsManager::AddRequest(const std::shared_ptr<CommandInfo>& cmd) {
    NameCommand(cmd);
    S().m_AllRequests[cmd->ReqId()] = cmd;
}

void RequestsManager::NameCommand(const std::shared_ptr<CommandInfo>& cmd) {
    int32_t id = RequestId();
    cmd->SetReqId(id);
    std::string code = cmd->Code();
    ReplaceAll(code, QuorvelCommand::ID_PLACEHOLDER, std::to_string(id));
    cmd->SetCode(std::move(code));
}

void RequestsManager::AddLoadedRequest(const std::shared_ptr<CommandInfo>& cmd) {
    int32_t id = cmd->ReqId();
    if (id < 0) return;
    if (!cmd->IdNamesAnAddition())
        S().m_AllRequests[id] = cmd;
    if (id >= S().m_UniqueIds) {
        S().m_UniqueIds = After(id, 1);
        S().m_Reserved = 0;  // the reservation on file may lie behind the new position
    }
}

void RequestsManager::ReplyReceived(std::string_view reply) {
    auto parsed = JsonUtility::Parse(reply);
    if (!parsed) throw std::runtime_error("Reply is not valid JSON: " + std::string(reply));
    // Without a usable id the reply belongs to no request; taking the
    // default 0 would answer whichever request holds id 0.
    const auto member = parsed->is_object() ? parsed->find("id") : parsed->end();
    if (member == parsed->end() || !member->is_number_integer() ||
        *member < std::numeric_limits<int32_t>::min() || *member > std::numeric_limits<int32_t>::max()) {
        engine::Log::Error("A reply without an integer id was dropped: " + std::string(reply));
        return;
    }
    const int32_t id = member->get<int32_t>();

    auto it = S().m_AllRequests.find(id);
    if (it == S().m_AllRequests.end()) {
        engine::Log::Error("NO SUCH COMMAND " + std::to_string(id));
        return;
    }
    // Held by value: the callback may queue commands that reuse the table.
    std::shared_ptr<CommandInfo> cmd = it->second;
    auto record = cmd->EvaluateDelayedCallback(*parsed);  // parsed once, read twice

    if (cmd->DelayedRequestConfirm()) {
        if (!record->success && !IsFinalRefusal(record->error.value_or(Error()).code)) return;
        QuorvelSystem::DelayedCommandWasConfirmed(cmd);
    }
    auto again = S().m_AllRequests.find(id);
    if (again != S().m_AllRequests.end() && again->second == cmd) S().m_AllRequests.erase(again);
}

void RequestsManager::AnswerUntaken(const std::shared_ptr<CommandInfo>& cmd, const Error& error) {
    auto it = S().m_AllRequests.find(cmd->ReqId());
    if (it == S().m_AllRequests.end() || it->second != cmd) return;
    // Out of the table first: the callback may queue commands, and a late
    // reply to this id must not answer it a second time.
    S().m_AllRequests.erase(it);
    Json reply = {{"id", cmd->ReqId()},
                  {"success", false},
                  {"error", {{"code", static_cast<int32_t>(error.code)}, {"message", error.message}}}};
    cmd->EvaluateDelayedCallback(reply);
}

int32_t RequestsManager::NextId() { return S().m_UniqueIds; }

std::shared_ptr<CommandInfo> RequestsManager::Find(int32_t id) {
    auto it = S().m_AllRequests.find(id);
    return it == S().m_AllRequests.end() ? nullptr : it->second;
}

size_t RequestsManager::OpenCount() { return S().m_AllRequests.size(); }

}  // namespace quorvel
