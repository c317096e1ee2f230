// Task frames, their awaitables and the scheduler that resumes them.
#include "quorvel/engine/core/Task.h"

#include <algorithm>
#include <string>
#include <vector>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Time.h"

namespace quorvel::engine {

namespace {

struct Sleeper {
    std::coroutine_handle<> handle;
    std::shared_ptr<TaskLife> life;
    long frame;     // the frame it went to sleep in
    double wakeAt;  // game or real seconds
};

struct Later {
    bool operator()(const Sleeper& a, const Sleeper& b) const { return a.wakeAt > b.wakeAt; }
};

// Sleepers by wake time, one heap per time base, so that a frame with
// thousands of waiting tasks only looks at the earliest.
struct Sleepers {
    std::vector<Sleeper> game, real;
    size_t Count() const { return game.size() + real.size(); }
};

Sleepers& All() {
    static Sleepers s;
    return s;
}

void Push(std::vector<Sleeper>& heap, Sleeper s) {
    heap.push_back(std::move(s));
    std::push_heap(heap.begin(), heap.end(), Later{});
}

void Sleep(std::coroutine_handle<Task::promise_type> h, double wakeAt, bool realtime) {
    Push(realtime ? All().real : All().game, {h, h.promise().life, Time::frameCount(), wakeAt});
}

// Moves the due sleepers of one heap to `due`, keeping those that went to
// sleep in this very frame for the next one.
void TakeDue(std::vector<Sleeper>& heap, double now, long frame, std::vector<Sleeper>& due) {
    std::vector<Sleeper> thisFrame;
    while (!heap.empty() && heap.front().wakeAt <= now + 1e-6) {
        std::pop_heap(heap.begin(), heap.end(), Later{});
        Sleeper s = std::move(heap.back());
        heap.pop_back();
        if (!s.life || !s.life->alive) continue;
        (s.frame < frame ? due : thisFrame).push_back(std::move(s));
    }
    for (auto& s : thisFrame) Push(heap, std::move(s));
}

}  // namespace

void Task::promise_type::unhandled_exception() {
    if (!root) {
        // The awaiting task sees it at its co_await.
        exception = std::current_exception();
        return;
    }
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Task ended by an exception: ") + e.what());
    } catch (...) {
        Log::Error("Task ended by an exception");
    }
}

Task& Task::operator=(Task&& o) noexcept {
    if (this != &o) {
        if (m_Handle) m_Handle.destroy();
        m_Handle = std::exchange(o.m_Handle, {});
    }
    return *this;
}

Task::~Task() {
    if (!m_Handle) return;
    if (m_Handle.promise().root && m_Handle.promise().life) m_Handle.promise().life->alive = false;
    m_Handle.destroy();
}

void Task::await_resume() {
    if (m_Handle && m_Handle.promise().exception) std::rethrow_exception(m_Handle.promise().exception);
}

void Wait::await_suspend(std::coroutine_handle<Task::promise_type> h) {
    Sleep(h, Time::time() + seconds, false);
}

void WaitRealtime::await_suspend(std::coroutine_handle<Task::promise_type> h) {
    Sleep(h, Time::realtimeSinceStartup() + seconds, true);
}

void NextFrame::await_suspend(std::coroutine_handle<Task::promise_type> h) {
    Sleep(h, -1e300, false);
}

void TaskScheduler::ResumeDue() {
    auto& all = All();
    if (all.Count() == 0) return;
    long frame = Time::frameCount();
    // Take the due ones out first: a resumed task may go to sleep again.
    std::vector<Sleeper> due;
    TakeDue(all.game, Time::time(), frame, due);
    TakeDue(all.real, Time::realtimeSinceStartup(), frame, due);
    for (auto& s : due) {
        if (s.life->alive) s.handle.resume();
    }
}

size_t TaskScheduler::Waiting() { return All().Count(); }

}  // namespace quorvel::engine
