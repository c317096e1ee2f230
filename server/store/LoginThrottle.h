// Back-off for failed logins of one key (a name, an address): the first
// few failures are free, the one that reaches failuresToLock locks the key
// and each after it locks it twice as long as the last, up to a ceiling;
// a success clears the key. The state is
// bounded, so a flood of new keys cannot grow it without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace devserver {

class LoginThrottle {
public:
    struct Rules {
        int failuresToLock = 5;         // the failure in a row that locks first
        int64_t firstLockSeconds = 1;  // doubled by each failure after it
        int64_t maxLockSeconds = 300;
        int64_t forgetSeconds = 900;  // failures this old no longer count
        size_t maxKeys = 100000;
    };

    LoginThrottle(Rules rules, std::function<int64_t()> clock) : m_rules(rules), m_clock(std::move(clock)) {}

    // Seconds until `key` may try again; 0 when it may now.
    int64_t WaitSeconds(const std::string& key);
    void Failed(const std::string& key);
    void Succeeded(const std::string& key);
    // Keys held now (never more than Rules::maxKeys).
    size_t Size();

private:
    struct Entry {
        int failures = 0;
        int64_t lastFailure = 0;
        int64_t lockedUntil = 0;
    };
    // Makes room for one more key: forgotten keys go first, then keys that
    // are not locked, and locked ones only when nothing else is left.
    void MakeRoom(int64_t now);

    const Rules m_rules;
    const std::function<int64_t()> m_clock;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;  // guarded by m_mutex
};

}  // namespace devserver
