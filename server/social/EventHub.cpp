// Listeners by topic behind the page's long polls. The NOTIFY payload is
// {"o": origin, "n": [[topic, message id], ...]}: a service skips its own
// (delivered here already) and wakes only the listeners of those topics.
#include "server/social/EventHub.h"

#include <nlohmann/json.hpp>

#include "server/store/Crypto.h"

namespace devserver::social {

// The hub holds plain pointers to its listeners, so each one takes itself out before it is gone.
// The hub must outlive them, and its mutex must not be held here, since Remove locks it.
EventHub::Listener::~Listener() {
    m_hub.Remove(*this);
}

EventHub::EventHub() : m_origin(crypto::NewToken().substr(0, 16)) {}

EventHub::~EventHub() {
    if (m_broadcasts)
        m_broadcasts->Unsubscribe(m_subscription);
}

void EventHub::ConnectThrough(Broadcasts& broadcasts, const std::string& channel) {
    m_broadcasts = &broadcasts;
    m_channel = channel;
    m_subscription =
        broadcasts.Subscribe(channel, [this](const std::string& payload) { Received(payload); });
}

// The caller owns the listener; the hub's sets only point to it. It is entered under all its
// topics in one locked step, so a delivery sees either none or all of them.
std::unique_ptr<EventHub::Listener> EventHub::Listen(std::vector<std::string> topics) {
    std::unique_ptr<Listener> listener(new Listener(*this, std::move(topics)));
    std::lock_guard lock(m_mutex);
    m_all.insert(listener.get());
    for (const std::string& topic : listener->m_topics)
        m_byTopic[topic].insert(listener.get());
    return listener;
}

void EventHub::Remove(Listener& listener) {
    std::lock_guard lock(m_mutex);
    m_all.erase(&listener);
    if (listener.m_wake)
        --m_parked;
    for (const std::string& topic : listener.m_topics) {
        // A topic listed twice has lost its entry by the second pass if this was its last
        // listener, hence the check.
        auto it = m_byTopic.find(topic);
        if (it == m_byTopic.end())
            continue;
        it->second.erase(&listener);
        if (it->second.empty())
            m_byTopic.erase(it);
    }
}

// Marks the listeners under the lock and copies their wake functions to run later. A listener
// reached by two pieces of news has its wake run twice.
void EventHub::Deliver(const std::vector<News>& news) {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(m_mutex);
        for (const News& n : news) {
            auto it = m_byTopic.find(n.topic);
            if (it == m_byTopic.end())
                continue;
            for (Listener* l : it->second) {
                l->m_woken.any = true;
                if (n.messageId == 0)
                    l->m_woken.notices = true;
                // News may come out of order: ids 7 and then 5 leave 7. A notice's 0 never lowers
                // it.
                l->m_woken.messageId = std::max(l->m_woken.messageId, n.messageId);
                l->m_changed.notify_one();
                if (l->m_wake)
                    wakes.push_back(l->m_wake);
            }
        }
    }
    // Outside the lock: a wake may end its poll, and with it the listener.
    for (const auto& wake : wakes)
        wake();
}

void EventHub::WakeAll() {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(m_mutex);
        for (Listener* l : m_all) {
            l->m_woken.any = l->m_woken.everything = true;
            l->m_changed.notify_one();
            if (l->m_wake)
                wakes.push_back(l->m_wake);
        }
    }
    for (const auto& wake : wakes)
        wake();
}

// The wake is set and earlier news checked under one lock, so no news falls between the two. News
// arriving just after the unlock can run `wake` as well as the call below, so it must bear being
// run twice.
void EventHub::WakeWith(Listener& listener, std::function<void()> wake) {
    bool already = false;
    {
        std::lock_guard lock(m_mutex);
        // Counted only the first time; replacing a wake leaves the count alone, and Remove takes
        // it back.
        if (!listener.m_wake)
            ++m_parked;
        listener.m_wake = wake;
        already = listener.m_woken.any;
    }
    if (already)
        wake();
}

Woken EventHub::Take(Listener& listener) {
    std::lock_guard lock(m_mutex);
    Woken woken = listener.m_woken;
    listener.m_woken = {};
    return woken;
}

void EventHub::Received(const std::string& payload) {
    // Empty: the listener (re)connected and news may have been missed.
    nlohmann::json parsed = nlohmann::json::parse(payload, nullptr, false);
    // The order matters: a failed parse gives a discarded value, not an exception, and is_object
    // must hold before "n" is looked up. A missing "n" reads as null, so anything malformed wakes
    // everybody.
    if (payload.empty() || !parsed.is_object() || !parsed["n"].is_array()) {
        WakeAll();
        return;
    }
    if (parsed.value("o", "") == m_origin)
        return;
    std::vector<News> news;
    for (const nlohmann::json& item : parsed["n"])
        if (item.is_array() && item.size() == 2 && item[0].is_string() &&
            item[1].is_number_integer())
            news.push_back({item[0].get<std::string>(), item[1].get<int64_t>()});
    Deliver(news);
}

// Local listeners are woken first, so they don't depend on the broadcast. Call it only after the
// commit, or a woken poll may read too early and miss the message.
void EventHub::Publish(const std::vector<News>& news) {
    Deliver(news);
    if (!m_broadcasts)
        return;
    nlohmann::json items = nlohmann::json::array();
    for (const News& n : news)
        items.push_back({n.topic, n.messageId});
    try {
        m_broadcasts->Publish(m_channel, nlohmann::json{{"o", m_origin}, {"n", items}}.dump());
    } catch (const std::exception&) {
        // The news is stored; the other services' polls find it when their
        // wait ends or their listener reconnects.
    }
}

int EventHub::Waiters() {
    std::lock_guard lock(m_mutex);
    return m_waiting + m_parked;
}

// Returns at once if news came before the call. After a time-out or a stop, `any` is false in the
// result. `stop` runs with the hub's mutex held, so it must not call back into the hub.
Woken EventHub::Wait(Listener& listener, std::chrono::milliseconds limit,
                     const std::function<bool()>& stop) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    struct Leave {
        int& waiting;
        ~Leave() { --waiting; }  // runs while the lock is still held
    } leave{m_waiting};
    while (!listener.m_woken.any) {
        if (stop && stop())
            break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        // Short slices, so that a stopping service is never held up long.
        const auto slice = std::min<std::chrono::steady_clock::duration>(
            deadline - now, std::chrono::milliseconds(200));
        listener.m_changed.wait_for(lock, slice);
    }
    // Copied and cleared under the same lock, so news that comes later is kept for the next look.
    Woken woken = listener.m_woken;
    listener.m_woken = {};
    return woken;
}

}  // namespace devserver::social
