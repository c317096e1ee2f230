// The loop's queue of notes from other threads.
#include "server/http/Mailbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace devserver::http {

Mailbox::Mailbox() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Mailbox::~Mailbox() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void Mailbox::Post(LoopNote note) {
    std::unique_lock lock(m_mutex);
    m_notes.push_back(std::move(note));
    m_pending.store(true, std::memory_order_release);
    RingLocked(lock);
}

void Mailbox::PostQuietly(LoopNote note) {
    std::lock_guard lock(m_mutex);
    m_notes.push_back(std::move(note));
    m_pending.store(true, std::memory_order_release);
}

void Mailbox::Ring() {
    std::unique_lock lock(m_mutex);
    RingLocked(lock);
}

void Mailbox::RingLocked(std::unique_lock<std::mutex>& lock) {
    // One ring per batch: the loop takes everything at once.
    if (m_rung)
        return;
    m_rung = true;
    lock.unlock();
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_fd, &one, sizeof one);
}

bool Mailbox::Pending() {
    return m_pending.load(std::memory_order_acquire);
}

std::vector<LoopNote> Mailbox::Take(bool rang) {
    // The ring is quieted before the notes are taken: a ring that comes
    // after this is for notes taken now or later, never lost.
    if (rang) {
        uint64_t count = 0;
        [[maybe_unused]] auto n = ::read(m_fd, &count, sizeof count);
    }
    std::vector<LoopNote> notes;
    std::lock_guard lock(m_mutex);
    notes.swap(m_notes);
    m_pending.store(false, std::memory_order_relaxed);
    m_rung = false;
    return notes;
}

}  // namespace devserver::http
