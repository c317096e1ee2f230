// The thread-local scope that lets a handler park its request.
#include "server/http/HeldAnswer.h"

#include "server/http/Mailbox.h"

namespace devserver::http {
namespace {

// The innermost open scope of this thread, or null; being per thread it needs no lock.
thread_local HoldScope* t_scope = nullptr;

}  // namespace

void HeldRequest::Wake() const {
    // The handle doesn't keep the mailbox alive, so a wake after its destruction posts nothing.
    if (auto mailbox = m_mailbox.lock()) {
        LoopNote note;
        note.kind = LoopNote::Kind::Wake;
        note.connection = m_connection;
        note.serial = m_serial;
        mailbox->Post(std::move(note));
    }
}

HoldScope::HoldScope(std::weak_ptr<Mailbox> mailbox, uint64_t connection, uint64_t serial)
    : m_mailbox(std::move(mailbox)), m_connection(connection), m_serial(serial), m_outer(t_scope) {
    t_scope = this;
}

HoldScope::~HoldScope() {
    // Scopes must end in reverse order on their own thread, or this restores the wrong one.
    t_scope = m_outer;
}

bool HoldScope::HeldHere() {
    return t_scope && t_scope->m_held;
}

std::shared_ptr<HeldRequest> HoldAnswer(std::chrono::steady_clock::time_point deadline,
                                        RetryAnswer retry) {
    HoldScope* scope = t_scope;
    // A second call in one scope also gets null, so the first deadline and retry stand.
    if (!scope || scope->m_held)
        return nullptr;
    scope->m_held = true;
    scope->deadline = deadline;
    scope->retry = std::move(retry);
    return std::make_shared<HeldRequest>(scope->m_mailbox, scope->m_connection, scope->m_serial);
}

}  // namespace devserver::http
