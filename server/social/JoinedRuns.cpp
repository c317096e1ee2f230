// Tickets: a caller needs a run numbered past those begun when it came.
#include "server/social/JoinedRuns.h"

namespace devserver::social {

// A caller loops until a run numbered at or past its ticket ends well, starting one itself when
// none is under way.
bool JoinedRuns::Run(const std::function<bool()>& work) {
    std::unique_lock lock(m_mutex);
    // While run 3 is under way the ticket is 4, since run 3 may have read its data already.
    const uint64_t ticket = m_started + 1;
    while (m_finished < ticket) {
        if (m_running) {
            m_done.wait(lock);
            continue;
        }
        m_running = true;
        const uint64_t mine = ++m_started;
        lock.unlock();
        bool result = true;
        try {
            result = work();
        } catch (...) {
            lock.lock();
            // m_finished stays, so a woken waiter starts another run.
            m_running = false;
            m_done.notify_all();
            throw;
        }
        lock.lock();
        m_running = false;
        m_finished = mine;
        m_result = result;
        m_done.notify_all();
    }
    return m_result;
}

}  // namespace devserver::social
