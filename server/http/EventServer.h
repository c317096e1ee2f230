// The service's HTTP core: one event loop (epoll) owns every socket. It reads
// each request whole under its deadlines, keeps idle keep-alive connections
// and parked requests (held long polls) as a little memory each, and hands
// whole requests to a fixed worker pool whose queue is bounded; when it is
// full the request is answered 503 with Retry-After at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "server/http/DeadlineQueue.h"
#include "server/http/Mailbox.h"
#include "server/http/Router.h"
#include "server/http/WorkerPool.h"

namespace devserver::http {

class EventServer {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        // From the accept, or from the first byte of a later request, to the
        // blank line of its head.
        std::chrono::milliseconds head{10'000};
        // From the blank line to the last byte of the body.
        std::chrono::milliseconds body{30'000};
        // How long a kept connection may wait quietly for its next request.
        std::chrono::milliseconds idle{60'000};
        // How long an answer may take to leave.
        std::chrono::milliseconds write{10'000};
        size_t maxHeadBytes = 64 * 1024;
        size_t maxBodyBytes = 1024 * 1024;
        // Whole requests waiting for a worker, in number and in bytes.
        size_t queueJobs = 4096;
        size_t queueBytes = 64 * 1024 * 1024;
        // What a full queue tells the client to wait, in seconds.
        int busyRetrySeconds = 1;
    };

    EventServer();
    ~EventServer();
    EventServer(const EventServer&) = delete;
    EventServer& operator=(const EventServer&) = delete;

    // The routes; register them before serving.
    Router& Routes() { return m_router; }
    // Call before serving.
    void SetLimits(const Limits& limits) { m_limits = limits; }
    void SetWorkers(size_t threads) { m_threads = threads; }
    // Runs the routes' marked reads (Router::MarkRead) on `threads` workers
    // of their own, `nice` steps below the rest (0 threads: on the same
    // workers as everything else). A writer then never waits for a worker
    // behind a flood of reads, nor for a core behind reader threads while
    // it holds what other services wait for; the reads still get every
    // core the writers leave. Call before serving.
    void SetReadWorkers(size_t threads, int nice) {
        m_readThreads = threads;
        m_readNice = nice;
    }
    // Told the status of every request refused before routing (a malformed,
    // too large or too slow request, a full queue). Call before serving.
    void OnRefused(std::function<void(int status)> refused) { m_refused = std::move(refused); }
    // Has the loop take SIGINT and SIGTERM and call `received` with each on
    // its own thread, so that no thread waits for signals alone. The caller
    // blocks both signals in every thread first. Call before serving.
    void OnStopSignals(std::function<void(int signal)> received) {
        m_stopSignal = std::move(received);
    }

    // Listens on `host`:`port` (0: any free port) with the system's largest
    // backlog; the bound port, or -1 with `error` set.
    int Bind(const std::string& host, int port, std::string& error);
    // Serves until Stop; call after Bind.
    void Run();
    // True once Run has started its loop.
    bool IsRunning() const { return m_running; }
    // Stops accepting, closes idle connections, lets the answers under way
    // (parked requests included, which are retried for the last time) go out
    // for a moment, then closes the rest and makes Run return. Safe from any
    // thread, more than once.
    void Stop();

    // Connections open now and requests parked now (tests, /metrics, bench).
    size_t Connections() const { return m_connectionCount; }
    size_t Parked() const { return m_parkedCount; }

private:
    enum class Phase {
        Reading,    // gathering a request (or idle between requests)
        Working,    // a worker has the request
        Parked,     // the handler parked it; waiting for a wake or the deadline
        Retrying,   // a worker runs the parked request's retry
        Writing,    // the answer is leaving
        Lingering,  // refused: draining what the peer still sends, then close
    };
    struct Connection;

    void Loop();
    void Accept();
    void OnEvent(uint64_t id, uint32_t events);
    void ReadMore(Connection& c);
    // Frames what is buffered and acts on it: more reading, a refusal, or a job.
    void Advance(Connection& c);
    void Dispatch(Connection& c, size_t totalBytes);
    // The pool that runs the request `raw`.
    WorkerPool& PoolFor(const std::string& raw);
    void ShutdownPools();
    void Retry(Connection& c, bool last);
    void Refuse(Connection& c, int status, const char* text);
    // Sends `bytes` from `sent` on; the worker that built them may have sent
    // the start already.
    void Send(Connection& c, std::string bytes, bool close, size_t sent = 0);
    void Flush(Connection& c);
    void Answered(Connection& c);
    // Acts on the mailbox's notes; `rang` when its descriptor woke the loop.
    void TakeNotes(bool rang);
    void OnNote(LoopNote& note);
    void OnSignal();
    void Expire(Connection& c);
    void SetDeadline(Connection& c, Clock::time_point when);
    void SetPhase(Connection& c, Phase phase);
    void Close(uint64_t id);
    int NextTimeoutMs();
    void RunTimers();
    void BeginStop();

    Router m_router;
    Limits m_limits;
    size_t m_threads = 8;
    size_t m_readThreads = 0;
    int m_readNice = 0;
    std::function<void(int)> m_refused;
    std::function<void(int)> m_stopSignal;
    std::unique_ptr<WorkerPool> m_pool;
    std::unique_ptr<WorkerPool> m_readPool;  // null without read workers
    std::shared_ptr<Mailbox> m_mailbox;

    int m_epoll = -1;
    int m_listen = -1;
    int m_stopFd = -1;
    int m_signalFd = -1;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    bool m_stopping = false;
    Clock::time_point m_stopDeadline{};
    Clock::time_point m_acceptPausedUntil{};
    bool m_acceptPaused = false;
    // Connections whose request a worker has (Working).
    size_t m_working = 0;

    uint64_t m_nextId = 1;
    uint64_t m_nextSerial = 1;
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> m_connections;
    DeadlineQueue m_timers;
    std::atomic<size_t> m_connectionCount{0};
    std::atomic<size_t> m_parkedCount{0};
    // One receive buffer for every connection: a connection keeps only the
    // bytes of a request it has not finished.
    std::unique_ptr<char[]> m_scratch;
};

}  // namespace devserver::http
