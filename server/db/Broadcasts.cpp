// The listening thread: one PostgreSQL connection that LISTENs to every
// subscribed channel, reconnects by itself, and hands each notification to
// the channel's handlers.
#include "server/db/Broadcasts.h"

#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <vector>

#include "server/db/Database.h"
#include "server/db/PostgresConnection.h"

namespace devserver {
namespace {

using namespace std::chrono_literals;

// How long a poll of the listening socket lasts: the longest a stop or a
// new channel waits for the thread.
constexpr auto LISTEN_SLICE = 100ms;
// Pause between attempts while PostgreSQL does not answer.
constexpr auto RECONNECT_PAUSE = 200ms;
// Limit handed to PostgresConnection::Open. The loop cannot look at m_stop during that call, so
// the destructor may wait for it too.
constexpr auto CONNECT_LIMIT = 1000ms;

// The name is pasted unquoted into LISTEN, which takes no bound parameters. PostgreSQL folds
// unquoted names to lower case but pg_notify takes its channel as given, so capitals would not
// match; 60 stays below its 63-byte limit on identifiers.
bool ValidChannel(const std::string& channel) {
    if (channel.empty() || channel.size() > 60)
        return false;
    for (char c : channel)
        if (!((c >= 'a' && c <= 'z') || c == '_'))
            return false;
    return true;
}

}  // namespace

Broadcasts::Broadcasts(Database& db, std::string listenUrl)
    : m_db(db), m_url(std::move(listenUrl)) {}

// The thread uses the members, so it must end before they are destroyed. It is not joinable if no
// Subscribe started it.
Broadcasts::~Broadcasts() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

uint64_t Broadcasts::Subscribe(const std::string& channel, Handler handler) {
    if (!ValidChannel(channel))
        throw DatabaseError("bad broadcast channel name: " + channel);
    std::lock_guard lock(m_mutex);
    const uint64_t id = m_nextId++;
    m_subscriptions.emplace(id, Subscription{channel, std::move(handler)});
    // Only a channel's first subscription raises the version and makes the listener issue LISTEN
    // again; a second handler on it changes nothing there.
    if (m_channels.insert(channel).second)
        ++m_channelsVersion;
    if (!m_url.empty() && !m_thread.joinable())
        m_thread = std::thread([this] { Listen(); });
    return id;
}

// The channel stays in m_channels, so the connection goes on listening to it and its notifications
// find no handler.
void Broadcasts::Unsubscribe(uint64_t id) {
    std::lock_guard lock(m_mutex);
    m_subscriptions.erase(id);
}

void Broadcasts::Publish(const std::string& channel, const std::string& payload) {
    if (m_url.empty()) {
        Dispatch(channel, payload);
        return;
    }
    // No direct Dispatch here: this service's own listener gets the notification as well, so its
    // handlers would run twice.
    m_db.With([&](Connection& c) { c.Query("SELECT pg_notify($1, $2)", {channel, payload}); });
}

// Handlers run in order of subscription under m_mutex, which is not recursive: a handler must not
// call Subscribe or Unsubscribe, nor Publish when in-process.
void Broadcasts::Dispatch(const std::string& channel, const std::string& payload) {
    std::lock_guard lock(m_mutex);
    for (auto& [id, s] : m_subscriptions)
        if (s.channel == channel)
            s.handler(payload);
}

void Broadcasts::DispatchAll(const std::string& payload) {
    std::lock_guard lock(m_mutex);
    for (auto& [id, s] : m_subscriptions)
        s.handler(payload);
}

void Broadcasts::Listen() {
    PGconn* conn = nullptr;
    // 0 means nothing is listened to on this connection yet. The thread starts after a channel was
    // added, so the real version is at least 1 and a new connection always issues its LISTENs.
    uint64_t listenedVersion = 0;
    auto drop = [&] {
        PQfinish(conn);
        conn = nullptr;
        m_listening = false;
    };
    while (!m_stop) {
        if (!conn) {
            std::string error;
            conn = PostgresConnection::Open(m_url, CONNECT_LIMIT, error);
            if (!conn) {
                std::this_thread::sleep_for(RECONNECT_PAUSE);
                continue;
            }
            listenedVersion = 0;
        }
        std::set<std::string> channels;
        uint64_t version = 0;
        {
            // Set and version are copied together, so a channel added later shows as a newer
            // version next round, and the mutex is not held during the LISTEN round trips.
            std::lock_guard lock(m_mutex);
            channels = m_channels;
            version = m_channelsVersion;
        }
        if (version != listenedVersion) {
            bool ok = true;
            // Channels already listened to are repeated, which PostgreSQL accepts without effect.
            for (const std::string& channel : channels) {
                // Channel names were checked on Subscribe: letters and '_'.
                PGresult* r = PQexec(conn, ("LISTEN " + channel).c_str());
                ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
                PQclear(r);
            }
            if (!ok) {
                drop();
                continue;
            }
            // Must be taken before listenedVersion is overwritten. Going from 0 to 2 wakes all
            // handlers, going from 2 to 3 for a new channel does not. The wake-up follows the
            // LISTENs, so a change published after a handler reads still arrives as a
            // notification.
            const bool reconnected = listenedVersion == 0;
            listenedVersion = version;
            m_listening = true;
            // Whatever was published while nobody listened is lost.
            if (reconnected)
                DispatchAll({});
        }
        pollfd fd{PQsocket(conn), POLLIN, 0};
        if (fd.fd < 0) {
            drop();
            continue;
        }
        const int ready = ::poll(&fd, 1, static_cast<int>(LISTEN_SLICE.count()));
        if (ready < 0)
            continue;
        // A connection closed by the server also polls as readable, and reading from it is what
        // reveals the loss.
        if (ready > 0 && (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK)) {
            drop();
            continue;
        }
        // Runs after a poll timeout too, since PQexec above may already have read notifications in
        // from the socket.
        while (PGnotify* n = PQnotifies(conn)) {
            ++m_received;
            Dispatch(n->relname, n->extra ? n->extra : "");
            PQfreemem(n);
        }
    }
    PQfinish(conn);
}

}  // namespace devserver
