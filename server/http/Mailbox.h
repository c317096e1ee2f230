// What the workers and the wakers of parked requests tell the event loop:
// a queue under a lock, and an eventfd that makes the loop look at it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/http/HeldAnswer.h"

namespace devserver::http {

struct LoopNote {
    enum class Kind {
        Answer,  // `bytes` (from `sent` on) go to the connection, then it
                 // closes when `close`
        Parked,  // the handler parked the request: `parked` says how
        Wake,    // a parked request of the connection was woken
    };
    Kind kind = Kind::Answer;
    uint64_t connection = 0;
    // Which parking of the connection a wake is for.
    uint64_t serial = 0;
    // An answer's bytes; the worker that built them sends what the socket
    // takes at once, and `sent` says how much (the loop sends the rest).
    std::string bytes;
    size_t sent = 0;
    // The socket failed under the worker: close it.
    bool broken = false;
    bool close = false;
    std::shared_ptr<ParkedRequest> parked;
};

class Mailbox {
public:
    Mailbox();
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    // The descriptor the loop watches.
    int Fd() const { return m_fd; }
    void Post(LoopNote note);
    // Posts without waking the loop: for a note the loop takes the next time
    // it wakes anyway (or on Ring).
    void PostQuietly(LoopNote note);
    // Wakes the loop, unless it has been woken since it last took the notes.
    void Ring();
    // Whether notes wait (the loop takes them before it sleeps); asked on
    // every turn of the loop, so without the lock.
    bool Pending();
    // Everything posted so far, in order; quiets the descriptor when the
    // loop was woken by it (`rang`).
    std::vector<LoopNote> Take(bool rang);

private:
    void RingLocked(std::unique_lock<std::mutex>& lock);

    int m_fd;
    std::mutex m_mutex;
    std::vector<LoopNote> m_notes;
    // Rung since the last Take.
    bool m_rung = false;
    // Notes wait (set under the lock, read without it).
    std::atomic<bool> m_pending{false};
};

}  // namespace devserver::http
