// Wakes the long polls of the page when something new was written for them
// (a chat message or a notice), so that they answer at once instead of at
// time-out. Each piece of news names whom it is for by a topic, and wakes
// only the polls that listen to that topic, on this service and, through
// one NOTIFY whose payload names the topics, on every other one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "server/db/Broadcasts.h"

namespace devserver::social {

// One piece of news: a message (its id) or a notice for `topic`.
struct News {
    std::string topic;
    int64_t messageId = 0;  // 0: a notice
};

// Topics: a player's own (direct messages to it, its notices) and a
// channel's (its stored id: public, private, or "guild:<id>").
inline std::string PlayerTopic(int64_t playerId) {
    return "p:" + std::to_string(playerId);
}
inline std::string ChannelTopic(const std::string& gameId, const std::string& storedChannel) {
    return "c:" + gameId + ":" + storedChannel;
}

// What woke a poll since it last looked.
struct Woken {
    bool any = false;
    bool notices = false;
    bool everything = false;  // news may have been missed: read it all again
    int64_t messageId = 0;    // the highest message id announced
};

class EventHub {
public:
    // One poll's interest, from Listen until it is destroyed.
    class Listener {
    public:
        ~Listener();
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;

    private:
        friend class EventHub;
        Listener(EventHub& hub, std::vector<std::string> topics)
            : m_hub(hub), m_topics(std::move(topics)) {}
        EventHub& m_hub;
        const std::vector<std::string> m_topics;
        std::condition_variable m_changed;
        // Under the hub's mutex: what came, and how to wake a parked poll.
        Woken m_woken;
        std::function<void()> m_wake;
    };

    EventHub();
    ~EventHub();
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    // Carries every Publish to the hubs of the other services on the same
    // database through `channel`, and theirs to this one.
    void ConnectThrough(Broadcasts& broadcasts, const std::string& channel);

    // Listens to `topics`: call before the poll's first read, so that news
    // committed after that read wakes it.
    std::unique_ptr<Listener> Listen(std::vector<std::string> topics);
    // Runs `wake` (on whichever thread brings the news, so it must be
    // quick) at every news for `listener` from now on, and at once when
    // some came since it last looked: for a poll parked in the event loop.
    void WakeWith(Listener& listener, std::function<void()> wake);
    // What came for `listener` since it last looked, taken.
    Woken Take(Listener& listener);
    // Until news for `listener` came, `limit` passes, or `stop` returns true
    // (checked a few times a second); what came, and it is taken.
    Woken Wait(Listener& listener, std::chrono::milliseconds limit,
               const std::function<bool()>& stop);

    // Something new was stored (and committed): wake its listeners here and
    // in the other services.
    void Publish(const std::vector<News>& news);
    // Every listener, to read everything again (a stopping service).
    void WakeAll();
    // Polls waiting now (inside Wait or parked with WakeWith).
    int Waiters();

private:
    void Deliver(const std::vector<News>& news);
    void Received(const std::string& payload);
    void Remove(Listener& listener);

    const std::string m_origin;  // tells this service's own NOTIFY apart
    Broadcasts* m_broadcasts = nullptr;
    std::string m_channel;
    uint64_t m_subscription = 0;
    std::mutex m_mutex;
    std::map<std::string, std::set<Listener*>> m_byTopic;
    std::set<Listener*> m_all;
    int m_waiting = 0;
    int m_parked = 0;
};

}  // namespace devserver::social
