// The lock is decided at the failure, so that a check is a lookup and a
// throttled attempt costs no password hash.
#include "server/store/LoginThrottle.h"

#include <algorithm>
#include <vector>

namespace devserver {

int64_t LoginThrottle::WaitSeconds(const std::string& key) {
    const int64_t now = m_clock();
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end() || it->second.lockedUntil <= now)
        return 0;
    return it->second.lockedUntil - now;
}

void LoginThrottle::Failed(const std::string& key) {
    const int64_t now = m_clock();
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        if (m_entries.size() >= m_rules.maxKeys)
            MakeRoom(now);
        it = m_entries.emplace(key, Entry{}).first;
    }
    Entry& e = it->second;
    if (now - e.lastFailure >= m_rules.forgetSeconds)
        e.failures = 0;
    ++e.failures;
    e.lastFailure = now;
    const int past = e.failures - m_rules.failuresToLock + 1;
    if (past > 0) {
        const int shift = std::min(past - 1, 30);
        e.lockedUntil = now + std::min(m_rules.firstLockSeconds << shift, m_rules.maxLockSeconds);
    }
}

void LoginThrottle::Succeeded(const std::string& key) {
    std::lock_guard lock(m_mutex);
    m_entries.erase(key);
}

size_t LoginThrottle::Size() {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void LoginThrottle::MakeRoom(int64_t now) {
    // Down to three quarters, so that the sweep runs once per many new keys.
    const size_t target = m_rules.maxKeys - m_rules.maxKeys / 4;
    std::erase_if(m_entries, [&](const auto& kv) {
        return kv.second.lockedUntil <= now && now - kv.second.lastFailure >= m_rules.forgetSeconds;
    });
    if (m_entries.size() < target)
        return;
    std::erase_if(m_entries, [&](const auto& kv) { return kv.second.lockedUntil <= now; });
    if (m_entries.size() < target)
        return;
    // Everything is locked: the locks that end soonest go.
    std::vector<int64_t> ends;
    ends.reserve(m_entries.size());
    for (const auto& kv : m_entries)
        ends.push_back(kv.second.lockedUntil);
    auto cut = ends.begin() + static_cast<std::ptrdiff_t>(ends.size() - target);
    std::nth_element(ends.begin(), cut, ends.end());
    const int64_t before = *cut;
    std::erase_if(m_entries, [&](const auto& kv) { return kv.second.lockedUntil < before; });
    while (m_entries.size() >= m_rules.maxKeys)
        m_entries.erase(m_entries.begin());
}

}  // namespace devserver
