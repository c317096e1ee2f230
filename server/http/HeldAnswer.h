// How a handler answers later without keeping its worker: it parks the
// request in the event loop with a deadline and a way to try again, and
// whoever learns of news wakes it. The loop keeps a parked request as a few
// hundred bytes, not a thread, and guarantees it one answer: from a retry
// that has one, or from the last retry at its deadline.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace devserver::http {

class Mailbox;

// The handle of one parked request. Wake may be called from any thread, any
// number of times, also after the request was answered (then it does nothing).
class HeldRequest {
public:
    HeldRequest(std::weak_ptr<Mailbox> mailbox, uint64_t connection, uint64_t serial)
        : m_mailbox(std::move(mailbox)), m_connection(connection), m_serial(serial) {}
    // Asks the loop to run the request's retry again soon, on a worker.
    void Wake() const;

private:
    std::weak_ptr<Mailbox> m_mailbox;
    uint64_t m_connection;
    uint64_t m_serial;
};

// Runs on a worker each time the parked request is woken, and once with
// `last` true at its deadline (or when the service stops). It fills `res`
// and returns true when it has the answer; false keeps the request parked
// (ignored when `last`: what is in `res` then goes out).
using RetryAnswer = std::function<bool(httplib::Response& res, bool last)>;

// From inside a route handler: the answer comes later. Returns the handle to
// wake it with, or null when this request is not served by the event loop
// (then the handler answers now as usual). A handler that parks leaves
// `res` alone; its retry answers.
std::shared_ptr<HeldRequest> HoldAnswer(std::chrono::steady_clock::time_point deadline,
                                        RetryAnswer retry);

// What the core keeps of a parked request (used by the core only).
struct ParkedRequest {
    std::shared_ptr<httplib::Request> request;
    std::chrono::steady_clock::time_point deadline;
    RetryAnswer retry;
    bool keepAlive = true;
};

// Set by the core around a handler so that HoldAnswer knows where it runs
// (used by the core only). While it lives, HoldAnswer fills `parked`.
class HoldScope {
public:
    HoldScope(std::weak_ptr<Mailbox> mailbox, uint64_t connection, uint64_t serial);
    ~HoldScope();
    HoldScope(const HoldScope&) = delete;
    HoldScope& operator=(const HoldScope&) = delete;

    // Whether the handler parked the request; then `Parked` says how.
    bool Held() const { return m_held; }
    // True while the handler that runs on this thread has parked its request.
    static bool HeldHere();

    std::chrono::steady_clock::time_point deadline{};
    RetryAnswer retry;

private:
    friend std::shared_ptr<HeldRequest> HoldAnswer(std::chrono::steady_clock::time_point,
                                                   RetryAnswer);
    std::weak_ptr<Mailbox> m_mailbox;
    uint64_t m_connection;
    uint64_t m_serial;
    bool m_held = false;
    HoldScope* m_outer;
};

}  // namespace devserver::http
