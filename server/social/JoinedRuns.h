// Runs a piece of work once for every caller that arrived before the run
// began: a caller waits for a run that starts after it came (so what that
// run reads includes everything committed before the caller asked) and
// takes its result. A hot board read by many requests at once catches up
// with the other services in one statement per run, not one per request.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace devserver::social {

class JoinedRuns {
public:
    // The result of a run of `work` that began after this call. An error of
    // the run is thrown to its own caller only; the others run again.
    bool Run(const std::function<bool()>& work);

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    uint64_t m_started = 0;   // runs begun
    uint64_t m_finished = 0;  // the last run that ended well
    bool m_running = false;
    bool m_result = true;
};

}  // namespace devserver::social
