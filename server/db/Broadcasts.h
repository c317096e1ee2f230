// Wake-ups between the services that share one database: PostgreSQL
// LISTEN/NOTIFY on one listening connection per service; in-process only on
// SQLite, where one service owns the file. They carry news, never the truth:
// whoever is woken reads the rows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace devserver {

class Database;

class Broadcasts {
public:
    // Runs on the listening thread (or the publisher's, in-process); keep it
    // short. The payload is empty after the listener (re)connected: news
    // may have been missed meanwhile, so act as if something changed.
    using Handler = std::function<void(const std::string& payload)>;

    // `listenUrl` empty: in-process only. Otherwise a PostgreSQL URL that
    // the listening connection opens on the first Subscribe.
    Broadcasts(Database& db, std::string listenUrl);
    ~Broadcasts();
    Broadcasts(const Broadcasts&) = delete;
    Broadcasts& operator=(const Broadcasts&) = delete;

    // Calls `handler` for every publication on `channel` (lower-case letters
    // and '_'), from this service or another. The id ends it (Unsubscribe).
    uint64_t Subscribe(const std::string& channel, Handler handler);
    // After it returns the handler runs no more.
    void Unsubscribe(uint64_t id);

    // Tells every service, this one included. Call it once the change is
    // committed. Throws DatabaseError when PostgreSQL does not take it.
    void Publish(const std::string& channel, const std::string& payload = {});

    // True while the listening connection is up (always, in-process).
    bool Listening() const { return m_url.empty() || m_listening.load(); }
    // Publications received from PostgreSQL so far.
    uint64_t Received() const { return m_received.load(); }

private:
    struct Subscription {
        std::string channel;
        Handler handler;
    };

    void Dispatch(const std::string& channel, const std::string& payload);
    void DispatchAll(const std::string& payload);
    void Listen();

    Database& m_db;
    const std::string m_url;
    std::mutex m_mutex;  // held while handlers run, so Unsubscribe waits for them
    std::map<uint64_t, Subscription> m_subscriptions;
    uint64_t m_nextId = 1;
    std::set<std::string> m_channels;  // channels the listener must LISTEN to
    uint64_t m_channelsVersion = 0;    // bumped when a channel is added
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_listening{false};
    std::atomic<uint64_t> m_received{0};
    std::thread m_thread;
};

}  // namespace devserver
