// Id allocation, wrapping after the largest 32-bit id, and reply dispatch.
#include "quorvel/client/core/RequestsManager.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/engine/core/Log.h"

namespace quorvel {

namespace {
struct State {
    int32_t m_UniqueIds = 0;
    std::map<int32_t, std::shared_ptr<CommandInfo>> m_AllRequests;
};
State& S() {
    static State s;
    return s;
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
    int32_t id = S().m_UniqueIds;
    S().m_UniqueIds = id == std::numeric_limits<int32_t>::max() ? 0 : id + 1;
    return id;
}

void RequestsManager::AddRequest(const std::shared_ptr<CommandInfo>& cmd) {
    int32_t id = RequestId();
    S().m_AllRequests[id] = cmd;
    cmd->SetReqId(id);
    std::string code = cmd->Code();
    ReplaceAll(code, QuorvelCommand::ID_PLACEHOLDER, std::to_string(id));
    cmd->SetCode(std::move(code));
}

void RequestsManager::AddLoadedRequest(const std::shared_ptr<CommandInfo>& cmd) {
    int32_t id = cmd->ReqId();
    if (id < 0) return;
    S().m_AllRequests[id] = cmd;
    if (id >= S().m_UniqueIds) {
        S().m_UniqueIds = id == std::numeric_limits<int32_t>::max() ? 0 : id + 1;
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

int32_t RequestsManager::NextId() { return S().m_UniqueIds; }

std::shared_ptr<CommandInfo> RequestsManager::Find(int32_t id) {
    auto it = S().m_AllRequests.find(id);
    return it == S().m_AllRequests.end() ? nullptr : it->second;
}

size_t RequestsManager::OpenCount() { return S().m_AllRequests.size(); }

}  // namespace quorvel
