// The memory that password hashes running at once may take together. A
// hash asks for its cost before it runs and waits while the budget is
// spent; one hash alone always runs, however dear, so a budget smaller
// than one hash slows logins down instead of refusing them all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace devserver {

class HashBudget {
public:
    explicit HashBudget(size_t bytes) : m_budget(bytes) {}

    // Holds `bytes` of the budget while it lives.
    class Share {
    public:
        Share(Share&& other) noexcept : m_owner(other.m_owner), m_bytes(other.m_bytes) { other.m_owner = nullptr; }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        Share& operator=(Share&&) = delete;
        ~Share();
        explicit operator bool() const { return m_owner != nullptr; }

    private:
        friend class HashBudget;
        Share(HashBudget* owner, size_t bytes) : m_owner(owner), m_bytes(bytes) {}
        HashBudget* m_owner;
        size_t m_bytes;
    };

    // Waits up to `patience` for `bytes`; an empty share when the budget
    // stayed spent that long.
    Share Take(size_t bytes, std::chrono::milliseconds patience);

    size_t InUse();
    size_t Waiting();
    size_t PeakInUse();

private:
    void Give(size_t bytes);

    const size_t m_budget;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    size_t m_inUse = 0;    // guarded by m_mutex
    size_t m_waiting = 0;  // guarded by m_mutex
    size_t m_peak = 0;     // guarded by m_mutex
};

}  // namespace devserver
