// The event loop: accepting, reading under deadlines, handing whole requests
// to the workers, writing their answers, parking and waking held requests.
// Only the loop's thread touches a connection; workers talk to it through
// the mailbox. The one exception is the answer: the worker that built it
// sends it itself (the loop leaves the socket alone while a worker has it),
// and the loop sends only what the socket did not take at once.
#include "server/http/EventServer.h"
#include "server/http/HttpText.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <vector>
#include <fstream>

#include "server/http/RequestFramer.h"
#include "server/http/RequestParser.h"
#include "server/http/ResponseWriter.h"

namespace devserver::http {
namespace {

constexpr uint64_t LISTEN_ID = 0;
constexpr uint64_t MAILBOX_ID = UINT64_MAX;
constexpr uint64_t STOP_ID = UINT64_MAX - 1;
constexpr uint64_t SIGNAL_ID = UINT64_MAX - 2;
constexpr size_t SCRATCH_BYTES = 64 * 1024;
// After a refusal the peer may still be sending; closing with unread bytes
// would reset the connection and lose the answer, so read a little first
// (bounded: the peer may never stop).
constexpr auto LINGER = std::chrono::milliseconds(500);
constexpr size_t LINGER_BYTES = 4 * 1024 * 1024;
// A worker that sent its whole answer on a kept connection posts its note
// without waking the loop: the loop takes it the next time it wakes, which
// is usually for the peer's next request on that connection. Whichever of
// the two comes second (the note, or that event) sees the other's mark and
// makes sure the loop has the note: the worker rings, or the loop takes the
// notes at once.
constexpr uint8_t HANDOFF_NONE = 0;
constexpr uint8_t HANDOFF_DATA = 1;   // the loop saw the peer while a worker had it
constexpr uint8_t HANDOFF_NOTED = 2;  // the worker posted its note quietly
// How long a stopping service lets answers under way go out.
constexpr auto STOP_GRACE = std::chrono::seconds(3);
// How long accepting pauses when the process runs out of descriptors.
constexpr auto ACCEPT_PAUSE = std::chrono::milliseconds(100);
// How late a note posted quietly may be taken when no event wakes the loop
// (the peer sends nothing more): the loop sleeps no longer than this while
// workers have requests.
constexpr auto QUIET_NOTE_LATEST = std::chrono::milliseconds(20);

using State = RequestFrame::State;

// The kernel caps a listen backlog at net.core.somaxconn; asking for that
// much (and never less than the compile-time maximum) is the largest queue of
// finished handshakes the system allows.
int SystemBacklog() {
    int value = 0;
    std::ifstream in("/proc/sys/net/core/somaxconn");
    if (!(in >> value) || value <= 0)
        value = SOMAXCONN;
    return std::max(value, SOMAXCONN);
}

// Every connection is a descriptor; the soft limit is often a tenth of what
// the system grants, far below the connections this loop can hold.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void Address(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// HTTP/1.1 keeps the connection unless told to close; 1.0 only when asked.
bool WantsKeepAlive(const httplib::Request& req) {
    const std::string connection = req.get_header_value("Connection");
    if (req.version == "HTTP/1.0")
        return IEquals(connection, "keep-alive");
    return !IEquals(connection, "close");
}

// Clients may send an empty line or two between requests (after a body, by
// an old habit); they are not a request line.
void SkipEmptyLines(std::string& buffer) {
    size_t n = 0;
    while (n < buffer.size() && (buffer[n] == '\r' || buffer[n] == '\n'))
        ++n;
    buffer.erase(0, n);
}

void Release(std::string& text) {
    std::string().swap(text);
}

// A worker sends the answer it built itself, so that it leaves without
// waiting for the loop: while a worker has the request the socket is its
// alone (the loop neither reads nor closes it then). What the socket does
// not take at once is left in `note` for the loop.
void SendFromWorker(int fd, LoopNote& note) {
    while (note.sent < note.bytes.size()) {
        const ssize_t n = ::send(fd, note.bytes.data() + note.sent, note.bytes.size() - note.sent,
                                 MSG_NOSIGNAL);
        if (n > 0) {
            note.sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        note.broken = true;
        return;
    }
    Release(note.bytes);
    note.sent = 0;
}

}  // namespace

struct EventServer::Connection {
    uint64_t id = 0;
    int fd = -1;
    Phase phase = Phase::Reading;
    DeadlineQueue::Slot timer;
    // The socket may hold unread bytes: an event said so and no read has
    // come up short since. Events are edge-triggered (one registration for
    // the connection's life, no epoll_ctl per request).
    bool readable = false;
    // The peer hung up while a worker had the request; the worker may be
    // writing to the socket, so it is closed when the worker's note comes.
    bool peerGone = false;
    // When the current request's first byte came.
    Clock::time_point startedAt{};
    // Between the loop and the worker that has the request (HANDOFF_*);
    // shared, since the loop may take the worker's note, and close the
    // connection, before the worker is done with it.
    std::shared_ptr<std::atomic<uint8_t>> handoff =
        std::make_shared<std::atomic<uint8_t>>(HANDOFF_NONE);
    std::string in;
    std::string out;
    size_t sent = 0;
    bool closeAfter = false;
    bool lingerAfter = false;
    size_t drained = 0;
    // Bytes of the current request have arrived.
    bool started = false;
    // The blank line of the current request has arrived.
    bool headDone = false;
    // Which request (and its parking) the connection is on.
    uint64_t serial = 0;
    std::shared_ptr<ParkedRequest> parked;
    // A wake, or the deadline, came while a worker had the request.
    bool woken = false;
    bool expired = false;
    std::string remoteIp, localIp;
    int remotePort = 0, localPort = 0;
};

EventServer::EventServer()
    : m_mailbox(std::make_shared<Mailbox>()),
      m_epoll(::epoll_create1(EPOLL_CLOEXEC)),
      m_stopFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_scratch(new char[SCRATCH_BYTES]) {}

EventServer::~EventServer() {
    Stop();
    ShutdownPools();
    for (auto& [id, c] : m_connections)
        ::close(c->fd);
    if (m_listen >= 0)
        ::close(m_listen);
    if (m_epoll >= 0)
        ::close(m_epoll);
    if (m_stopFd >= 0)
        ::close(m_stopFd);
    if (m_signalFd >= 0)
        ::close(m_signalFd);
}

int EventServer::Bind(const std::string& host, int port, std::string& error) {
    RaiseDescriptorLimit();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0 ||
        !found) {
        error = "cannot resolve " + host;
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // Only reuse of a port in TIME_WAIT is wanted: never SO_REUSEPORT, which
        // would let a second service take half the connections.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SystemBacklog()) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        error = std::string("cannot listen: ") + std::strerror(errno);
        return -1;
    }
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    std::string ip;
    int bound = -1;
    Address(addr, ip, bound);
    m_listen = fd;
    return bound;
}

void EventServer::Stop() {
    m_stopRequested = true;
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_stopFd, &one, sizeof one);
}

void EventServer::Run() {
    if (m_listen < 0 || m_epoll < 0)
        return;
    m_pool = std::make_unique<WorkerPool>(m_threads, m_limits.queueJobs, m_limits.queueBytes);
    if (m_readThreads > 0)
        m_readPool = std::make_unique<WorkerPool>(
            m_readThreads, m_limits.queueJobs, m_limits.queueBytes, [nice = m_readNice] {
                // This thread only: an unprivileged process may lower a
                // thread's priority, never raise it again.
                errno = 0;
                const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
                if (errno == 0)
                    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()),
                                  std::min(19, now + nice));
            });
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = LISTEN_ID;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listen, &ev);
    ev.data.u64 = MAILBOX_ID;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_mailbox->Fd(), &ev);
    ev.data.u64 = STOP_ID;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_stopFd, &ev);
    if (m_stopSignal && m_signalFd < 0) {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        m_signalFd = ::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
        ev.data.u64 = SIGNAL_ID;
        if (m_signalFd >= 0)
            ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_signalFd, &ev);
    }
    m_running = true;
    Loop();
    // Jobs still queued belong to connections that are gone now.
    ShutdownPools();
    while (!m_connections.empty())
        Close(m_connections.begin()->first);
}

void EventServer::Loop() {
    epoll_event events[256];
    for (;;) {
        // Notes posted quietly since the last look.
        if (m_mailbox->Pending())
            TakeNotes(false);
        if (m_stopRequested && !m_stopping)
            BeginStop();
        if (m_stopping && (m_connections.empty() || Clock::now() >= m_stopDeadline))
            return;
        const int n = ::epoll_wait(m_epoll, events, 256, NextTimeoutMs());
        if (n < 0 && errno != EINTR)
            return;
        for (int i = 0; i < n; ++i) {
            const uint64_t id = events[i].data.u64;
            if (id == LISTEN_ID) {
                Accept();
            } else if (id == MAILBOX_ID) {
                TakeNotes(true);
            } else if (id == SIGNAL_ID) {
                OnSignal();
            } else if (id == STOP_ID) {
                uint64_t count = 0;
                [[maybe_unused]] auto r = ::read(m_stopFd, &count, sizeof count);
            } else {
                OnEvent(id, events[i].events);
            }
        }
        RunTimers();
    }
}

void EventServer::OnSignal() {
    signalfd_siginfo info{};
    while (::read(m_signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        m_stopSignal(static_cast<int>(info.ssi_signo));
}

void EventServer::BeginStop() {
    m_stopping = true;
    m_stopDeadline = Clock::now() + STOP_GRACE;
    if (m_listen >= 0) {
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_listen, nullptr);
        ::close(m_listen);
        m_listen = -1;
    }
    std::vector<uint64_t> idle;
    for (auto& [id, c] : m_connections) {
        if (c->phase == Phase::Reading)
            idle.push_back(id);
        else if (c->phase == Phase::Parked)
            Retry(*c, true);
    }
    for (uint64_t id : idle)
        Close(id);
}

void EventServer::Accept() {
    for (;;) {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&addr), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the handshakes wait in the backlog
                // until some connection closes.
                ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_listen, nullptr);
                m_acceptPaused = true;
                m_acceptPausedUntil = Clock::now() + ACCEPT_PAUSE;
            }
            return;
        }
        // Answers leave in one write; without this a small one may wait
        // for the peer's delayed acknowledgement of the last.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto c = std::make_unique<Connection>();
        c->id = m_nextId++;
        c->fd = fd;
        Address(addr, c->remoteIp, c->remotePort);
        sockaddr_storage local{};
        socklen_t localLength = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0)
            Address(local, c->localIp, c->localPort);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        ev.data.u64 = c->id;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
            ::close(fd);
            continue;
        }
        Connection& added = *c;
        m_connections.emplace(c->id, std::move(c));
        ++m_connectionCount;
        // A new connection must bring its first head within the head limit.
        SetDeadline(added, Clock::now() + m_limits.head);
    }
}

void EventServer::OnEvent(uint64_t id, uint32_t events) {
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection& c = *it->second;
    const bool workerHasIt = c.phase == Phase::Working || c.phase == Phase::Retrying;
    if (events & (EPOLLERR | EPOLLHUP)) {
        if (!workerHasIt) {
            Close(id);
            return;
        }
        c.peerGone = true;
    }
    if (c.phase == Phase::Working) {
        // The peer spoke (or left) while a worker has its request; if the
        // worker already posted its note quietly, act on it now.
        if (!(events & (EPOLLIN | EPOLLRDHUP | EPOLLERR | EPOLLHUP)))
            return;
        c.readable = true;
        if (c.handoff->exchange(HANDOFF_DATA, std::memory_order_acq_rel) == HANDOFF_NOTED)
            TakeNotes(false);
        return;
    }
    if (c.peerGone)
        return;
    if (events & (EPOLLIN | EPOLLRDHUP))
        c.readable = true;
    switch (c.phase) {
        case Phase::Reading:
        case Phase::Lingering:
            ReadMore(c);
            return;
        case Phase::Writing:
            if (events & EPOLLOUT)
                Flush(c);
            return;
        case Phase::Parked:
            // The peer gave up on its held request.
            if (events & EPOLLRDHUP)
                Close(id);
            return;
        case Phase::Retrying:
            if (events & EPOLLRDHUP)
                c.peerGone = true;
            return;
        case Phase::Working:
            return;
    }
}

void EventServer::ReadMore(Connection& c) {
    const uint64_t id = c.id;
    while (c.readable && (c.phase == Phase::Reading || c.phase == Phase::Lingering)) {
        const ssize_t n = ::recv(c.fd, m_scratch.get(), SCRATCH_BYTES, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            c.readable = false;
            return;
        }
        if (n <= 0) {
            Close(id);
            return;
        }
        // A short read emptied the socket: whatever comes later brings an
        // event of its own.
        if (static_cast<size_t>(n) < SCRATCH_BYTES)
            c.readable = false;
        if (c.phase == Phase::Lingering) {
            c.drained += static_cast<size_t>(n);
            if (c.drained > LINGER_BYTES) {
                Close(id);
                return;
            }
            continue;
        }
        c.in.append(m_scratch.get(), static_cast<size_t>(n));
        Advance(c);
        // Advance may have closed it.
        if (m_connections.find(id) == m_connections.end())
            return;
    }
}

void EventServer::Advance(Connection& c) {
    if (m_stopping && !c.started) {
        Close(c.id);
        return;
    }
    if (!c.started) {
        SkipEmptyLines(c.in);
        if (c.in.empty()) {
            Release(c.in);
            return;
        }
        c.started = true;
        // Its head deadline counts from now, but is set only if the head
        // does not come whole in this read (the usual case needs no timer).
        c.startedAt = Clock::now();
    }
    for (;;) {
        const RequestFrame frame = FrameRequest(c.in, m_limits.maxHeadBytes, m_limits.maxBodyBytes);
        switch (frame.state) {
            case State::NeedMore:
                if (frame.headBytes == 0 && c.timer.deadline != c.startedAt + m_limits.head)
                    SetDeadline(c, c.startedAt + m_limits.head);
                if (frame.headBytes > 0 && !c.headDone) {
                    c.headDone = true;
                    SetDeadline(c, Clock::now() + m_limits.body);
                    if (frame.expectBytes > 0) {
                        // The peer waits for our word before it sends the body;
                        // the handler must not see the request ask again.
                        c.in.erase(frame.expectAt, frame.expectBytes);
                        static constexpr char CONTINUE[] = "HTTP/1.1 100 Continue\r\n\r\n";
                        [[maybe_unused]] auto w =
                            ::send(c.fd, CONTINUE, sizeof CONTINUE - 1, MSG_NOSIGNAL);
                        continue;
                    }
                }
                return;
            case State::Complete:
                Dispatch(c, frame.totalBytes);
                return;
            case State::HeadTooLarge:
                Refuse(c, 431, "HeadersTooLarge");
                return;
            case State::BodyTooLarge:
                Refuse(c, 413, "PayloadTooLarge");
                return;
            default:
                Refuse(c, 400, "BadRequest");
                return;
        }
    }
}

void EventServer::ShutdownPools() {
    if (m_pool)
        m_pool->Shutdown();
    if (m_readPool)
        m_readPool->Shutdown();
}

WorkerPool& EventServer::PoolFor(const std::string& raw) {
    return m_readPool && m_router.IsMarkedRead(raw) ? *m_readPool : *m_pool;
}

void EventServer::Dispatch(Connection& c, size_t totalBytes) {
    std::string raw;
    if (totalBytes == c.in.size()) {
        raw = std::move(c.in);
        Release(c.in);
    } else {
        raw = c.in.substr(0, totalBytes);
        c.in.erase(0, totalBytes);
    }
    SetPhase(c, Phase::Working);
    c.started = c.headDone = false;
    c.woken = c.expired = false;
    c.serial = m_nextSerial++;
    SetDeadline(c, {});
    // Pipelined bytes wait in the kernel until this answer is out.
    c.handoff->store(HANDOFF_NONE, std::memory_order_relaxed);
    const size_t bytes = raw.size();
    WorkerPool& pool = PoolFor(raw);
    // The descriptor stays open until the worker's note is taken: the loop
    // does not close a connection while a worker has its request.
    auto job = [this, id = c.id, fd = c.fd, handoff = c.handoff, serial = c.serial,
                raw = std::move(raw), remoteIp = c.remoteIp,
                remotePort = c.remotePort, localIp = c.localIp, localPort = c.localPort] {
        LoopNote note;
        note.connection = id;
        note.serial = serial;
        auto parsed = ParseRequest(raw);
        if (!parsed) {
            if (m_refused)
                m_refused(400);
            note.bytes = CannedResponse(400, "BadRequest", false, 0);
            note.close = true;
            SendFromWorker(fd, note);
            m_mailbox->Post(std::move(note));
            return;
        }
        auto req = std::make_shared<httplib::Request>(std::move(*parsed));
        req->remote_addr = remoteIp;
        req->remote_port = remotePort;
        req->local_addr = localIp;
        req->local_port = localPort;
        const bool keepAlive = WantsKeepAlive(*req) && !m_stopRequested;
        httplib::Response res;
        HoldScope scope(m_mailbox, id, serial);
        if (m_router.Handle(*req, res)) {
            note.kind = LoopNote::Kind::Parked;
            note.parked = std::make_shared<ParkedRequest>(
                ParkedRequest{req, scope.deadline, std::move(scope.retry), keepAlive});
        } else {
            const int idle = static_cast<int>(m_limits.idle.count() / 1000);
            note.bytes = WriteResponse(res, req->method, keepAlive, idle);
            note.close = !keepAlive;
            SendFromWorker(fd, note);
            if (note.bytes.empty() && !note.close && !note.broken) {
                m_mailbox->PostQuietly(std::move(note));
                if (handoff->exchange(HANDOFF_NOTED, std::memory_order_acq_rel) == HANDOFF_DATA)
                    m_mailbox->Ring();
                return;
            }
        }
        m_mailbox->Post(std::move(note));
    };
    if (!pool.TryPost(std::move(job), bytes)) {
        if (m_refused)
            m_refused(503);
        Send(c, CannedResponse(503, "ServiceUnavailable", true,
                               static_cast<int>(m_limits.idle.count() / 1000),
                               m_limits.busyRetrySeconds),
             false);
    }
}

void EventServer::Retry(Connection& c, bool last) {
    SetPhase(c, Phase::Retrying);
    c.woken = false;
    auto job = [this, id = c.id, fd = c.fd, serial = c.serial, parked = c.parked, last] {
        httplib::Response res;
        bool done = last;
        try {
            done = parked->retry(res, last) || last;
        } catch (...) {
            res = httplib::Response();
            res.status = 500;
            res.set_content("InternalError", "text/plain; charset=utf-8");
            done = true;
        }
        LoopNote note;
        note.connection = id;
        note.serial = serial;
        if (done) {
            const bool keepAlive = parked->keepAlive && !m_stopRequested;
            m_router.Finish(*parked->request, res);
            note.bytes = WriteResponse(res, parked->request->method, keepAlive,
                                       static_cast<int>(m_limits.idle.count() / 1000));
            note.close = !keepAlive;
            SendFromWorker(fd, note);
        } else {
            note.kind = LoopNote::Kind::Parked;
            note.parked = parked;
        }
        m_mailbox->Post(std::move(note));
    };
    // A parked request was promised an answer: its retry never waits for
    // room in the queue (the parked requests are bounded by their own seats).
    if (!m_pool->PostPromised(std::move(job)))
        Close(c.id);
}

void EventServer::TakeNotes(bool rang) {
    for (LoopNote& note : m_mailbox->Take(rang))
        OnNote(note);
}

void EventServer::OnNote(LoopNote& note) {
    auto it = m_connections.find(note.connection);
    if (it == m_connections.end())
        return;
    Connection& c = *it->second;
    switch (note.kind) {
        case LoopNote::Kind::Answer:
            if (c.phase != Phase::Working && c.phase != Phase::Retrying)
                return;
            if (c.peerGone || note.broken) {
                Close(c.id);
                return;
            }
            if (c.parked) {
                c.parked.reset();
                --m_parkedCount;
            }
            Send(c, std::move(note.bytes), note.close, note.sent);
            return;
        case LoopNote::Kind::Parked:
            if (c.phase != Phase::Working && c.phase != Phase::Retrying)
                return;
            if (c.peerGone) {
                Close(c.id);
                return;
            }
            if (!c.parked)
                ++m_parkedCount;
            c.parked = std::move(note.parked);
            SetPhase(c, Phase::Parked);
            if (c.expired || m_stopping) {
                Retry(c, true);
            } else if (c.woken) {
                Retry(c, false);
            } else if (c.timer.deadline == Clock::time_point{}) {
                SetDeadline(c, c.parked->deadline);
                if (c.parked->deadline <= Clock::now())
                    Retry(c, true);
            }
            return;
        case LoopNote::Kind::Wake:
            if (note.serial != c.serial)
                return;
            if (c.phase == Phase::Parked)
                Retry(c, false);
            else if (c.phase == Phase::Working || c.phase == Phase::Retrying)
                c.woken = true;
            return;
    }
}

void EventServer::Expire(Connection& c) {
    switch (c.phase) {
        case Phase::Reading:
            // A peer that went quiet between requests is simply let go; one
            // that stopped halfway through a request is told why.
            if (c.started)
                Refuse(c, 408, "RequestTimeout");
            else
                Close(c.id);
            return;
        case Phase::Parked:
            Retry(c, true);
            return;
        case Phase::Retrying:
            c.expired = true;
            return;
        case Phase::Writing:
        case Phase::Lingering:
            Close(c.id);
            return;
        case Phase::Working:
            return;
    }
}

void EventServer::Refuse(Connection& c, int status, const char* text) {
    if (m_refused)
        m_refused(status);
    c.lingerAfter = true;
    Send(c, CannedResponse(status, text, false, 0), true);
}

void EventServer::Send(Connection& c, std::string bytes, bool close, size_t sent) {
    c.out = std::move(bytes);
    c.sent = sent;
    c.closeAfter = close;
    SetPhase(c, Phase::Writing);
    // The write deadline is set once the socket makes the answer wait.
    SetDeadline(c, {});
    Flush(c);
}

void EventServer::Flush(Connection& c) {
    while (c.sent < c.out.size()) {
        const ssize_t n =
            ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n > 0) {
            c.sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The edge of EPOLLOUT comes when the peer has read enough.
            if (c.timer.deadline == Clock::time_point{})
                SetDeadline(c, Clock::now() + m_limits.write);
            return;
        }
        Close(c.id);
        return;
    }
    Release(c.out);
    c.sent = 0;
    Answered(c);
}

void EventServer::Answered(Connection& c) {
    if (c.closeAfter && c.lingerAfter) {
        ::shutdown(c.fd, SHUT_WR);
        SetPhase(c, Phase::Lingering);
        c.drained = 0;
        Release(c.in);
        SetDeadline(c, Clock::now() + LINGER);
        ReadMore(c);
        return;
    }
    if (c.closeAfter || m_stopping) {
        Close(c.id);
        return;
    }
    SetPhase(c, Phase::Reading);
    c.started = c.headDone = false;
    SetDeadline(c, Clock::now() + m_limits.idle);
    if (!c.in.empty()) {
        const uint64_t id = c.id;
        Advance(c);
        if (m_connections.find(id) == m_connections.end())
            return;
    }
    ReadMore(c);
}

void EventServer::SetPhase(Connection& c, Phase phase) {
    if (c.phase == Phase::Working)
        --m_working;
    if (phase == Phase::Working)
        ++m_working;
    c.phase = phase;
}

void EventServer::SetDeadline(Connection& c, Clock::time_point when) {
    m_timers.Set(c.id, c.timer, when);
}

void EventServer::Close(uint64_t id) {
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection& c = *it->second;
    SetDeadline(c, {});
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
    if (c.parked)
        --m_parkedCount;
    if (c.phase == Phase::Working)
        --m_working;
    m_connections.erase(it);
    --m_connectionCount;
    if (m_acceptPaused && !m_stopping) {
        // A descriptor came free.
        m_acceptPausedUntil = Clock::now();
    }
}

int EventServer::NextTimeoutMs() {
    Clock::time_point next = Clock::now() + std::chrono::seconds(1);
    if (!m_timers.Empty())
        next = std::min(next, m_timers.Next());
    if (m_acceptPaused)
        next = std::min(next, m_acceptPausedUntil);
    if (m_stopping)
        next = std::min(next, m_stopDeadline);
    if (m_working > 0)
        next = std::min(next, Clock::now() + QUIET_NOTE_LATEST);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 1000));
}

void EventServer::RunTimers() {
    const auto now = Clock::now();
    if (m_acceptPaused && now >= m_acceptPausedUntil && m_listen >= 0) {
        m_acceptPaused = false;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = LISTEN_ID;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listen, &ev);
    }
    m_timers.RunDue(
        now,
        [this](uint64_t id) -> DeadlineQueue::Slot* {
            auto it = m_connections.find(id);
            return it == m_connections.end() ? nullptr : &it->second->timer;
        },
        [this](uint64_t id) {
            auto it = m_connections.find(id);
            if (it != m_connections.end())
                Expire(*it->second);
        });
}

}  // namespace devserver::http
