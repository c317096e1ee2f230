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
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        first = m_notes.empty();
        m_notes.push_back(std::move(note));
    }
    // One ring per batch: the loop takes everything at once.
    if (first) {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_fd, &one, sizeof one);
    }
}

std::vector<LoopNote> Mailbox::Take() {
    uint64_t count = 0;
    [[maybe_unused]] auto n = ::read(m_fd, &count, sizeof count);
    std::vector<LoopNote> notes;
    std::lock_guard lock(m_mutex);
    notes.swap(m_notes);
    return notes;
}

}  // namespace devserver::http
