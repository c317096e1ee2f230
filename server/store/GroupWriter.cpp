// The first caller to find no group running leads one with every write
// queued by then; the others wait until theirs is committed or they are
// the first in the queue when a group ends, and lead the next.
#include "server/store/GroupWriter.h"

#include <algorithm>

namespace devserver {

GroupWriter::Pending::Pending() {
    ::sem_init(&bell, 0, 0);
}

GroupWriter::Pending::~Pending() {
    ::sem_destroy(&bell);
}

void GroupWriter::Pending::Ring(Turn next) {
    turn.store(next);
    ::sem_post(&bell);
}

GroupWriter::Turn GroupWriter::Pending::Await() {
    // The ring must be taken even when the turn could be read already: the
    // bell may not go away while the ringer still holds it.
    while (::sem_wait(&bell) != 0) {
    }
    return static_cast<Turn>(turn.load());
}

void GroupWriter::Run(const std::function<void(Connection&)>& write) {
    Pending mine;
    mine.write = &write;
    bool lead = false;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(&mine);
        lead = !m_leading;
        m_leading = true;
    }
    if (lead || mine.Await() == LEAD)
        Lead(mine);
    if (mine.error)
        std::rethrow_exception(mine.error);
}

void GroupWriter::Lead(Pending& mine) {
    std::vector<Pending*> group;
    {
        std::lock_guard lock(m_mutex);
        const size_t take = std::min(m_queue.size(), MAX_GROUP);
        group.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
    }
    RunGroup(group);
    Pending* next = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty())
            m_leading = false;
        else
            next = m_queue.front();
    }
    // The next group first: its commit need not wait for these wake-ups.
    if (next)
        next->Ring(LEAD);
    for (Pending* p : group)
        if (p != &mine)
            p->Ring(DONE);
}

void GroupWriter::RunGroup(const std::vector<Pending*>& group) {
    if (group.size() > 1) {
        try {
            m_db.Transaction([&](Connection& c) {
                for (Pending* p : group)
                    (*p->write)(c);
            });
            return;
        } catch (...) {
            // Rolled back: each runs again alone below.
        }
    }
    for (Pending* p : group) {
        try {
            m_db.Transaction([&](Connection& c) { (*p->write)(c); });
        } catch (...) {
            p->error = std::current_exception();
        }
    }
}

}  // namespace devserver
