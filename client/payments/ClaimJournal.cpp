// The journal of claims: a comma-separated list of purchase ids in the
// preferences file, written through before each claim goes out and after
// each purchase reached the game, and the claims this process waits on.
#include "quorvel/client/payments/ClaimJournal.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/FilePrefs.h"

namespace quorvel {

namespace {

// Two restore passes can claim one purchase at once: each claim counts.
std::multiset<int64_t>& WaitedOn() {
    static std::multiset<int64_t> ids;
    return ids;
}

void StopWaiting(int64_t id) {
    if (auto it = WaitedOn().find(id); it != WaitedOn().end())
        WaitedOn().erase(it);
}

// A hand-edited or cut entry is skipped, not taken for another id.
std::set<int64_t> OnFile() {
    const std::string text = engine::FilePrefs::Instance().GetString(ClaimJournal::KEY, "");
    std::set<int64_t> ids;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.find(',', start), text.size());
        int64_t id = 0;
        auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + end, id);
        if (ec == std::errc() && ptr == text.data() + end)
            ids.insert(id);
        start = end + 1;
    }
    return ids;
}

void Store(const std::set<int64_t>& ids) {
    std::string text;
    for (int64_t id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    auto& prefs = engine::FilePrefs::Instance();
    if (text.empty())
        prefs.DeleteKey(ClaimJournal::KEY);
    else
        prefs.SetString(ClaimJournal::KEY, text);
    if (!prefs.Flush())
        engine::Log::Error(
            "[Payments] The claims in flight were not stored; a purchase claimed "
            "while this process is killed may not reach the game");
}

}  // namespace

void ClaimJournal::Begin(int64_t purchaseId) {
    WaitedOn().insert(purchaseId);
    auto ids = OnFile();
    if (ids.insert(purchaseId).second)
        Store(ids);
}

void ClaimJournal::Unsettled(int64_t purchaseId) {
    StopWaiting(purchaseId);
}

void ClaimJournal::End(int64_t purchaseId) {
    StopWaiting(purchaseId);
    auto ids = OnFile();
    if (ids.erase(purchaseId))
        Store(ids);
}

std::set<int64_t> ClaimJournal::Unresolved() {
    std::set<int64_t> out;
    for (int64_t id : OnFile())
        if (!WaitedOn().contains(id))
            out.insert(id);
    return out;
}

}  // namespace quorvel
