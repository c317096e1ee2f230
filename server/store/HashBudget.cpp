// A counting semaphore in bytes.
#include "server/store/HashBudget.h"

#include <algorithm>

namespace devserver {

HashBudget::Share::~Share() {
    // A moved-from or empty share has no owner, so the bytes are given back once.
    if (m_owner)
        m_owner->Give(m_bytes);
}

HashBudget::Share HashBudget::Take(size_t bytes, std::chrono::milliseconds patience) {
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    // With a budget of 100 and 60 in use, a request for 50 waits; one for 150 gets in only when
    // nothing is in use.
    const bool got = m_freed.wait_for(lock, patience, [&] { return m_inUse == 0 || m_inUse + bytes <= m_budget; });
    --m_waiting;
    if (!got)
        return Share(nullptr, 0);
    m_inUse += bytes;
    m_peak = std::max(m_peak, m_inUse);
    return Share(this, bytes);
}

void HashBudget::Give(size_t bytes) {
    {
        std::lock_guard lock(m_mutex);
        m_inUse -= bytes;
    }
    // Waiters ask for different amounts, so one woken alone might still not fit while another
    // would.
    m_freed.notify_all();
}

size_t HashBudget::InUse() {
    std::lock_guard lock(m_mutex);
    return m_inUse;
}

size_t HashBudget::Waiting() {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

size_t HashBudget::PeakInUse() {
    std::lock_guard lock(m_mutex);
    return m_peak;
}

}  // namespace devserver
