// Work that resumes on later frames, as C++20 coroutines.
//
//   engine::Task Blink(Light& l) { while (true) { l.Toggle(); co_await engine::Wait(0.5f); } }
//   host.StartTask(Blink(light));
//
// A task's first segment runs at once, inside StartTask. It then resumes
// from the loop, after the frame's Updates, when what it awaits is over.
// Destroying the host object ends its tasks; an exception that escapes a
// task is logged and ends that task only.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace quorvel::engine {

/// Shared by a started task and every task it awaits: false once the task
/// has been ended, so that the scheduler never resumes a destroyed frame.
struct TaskLife {
    bool alive = true;
};

class Task;

/// The loop's list of suspended tasks.
class TaskScheduler {
public:
    /// Resumes every task whose wait is over; called once per frame by the loop.
    static void ResumeDue();
    /// Number of tasks waiting.
    static size_t Waiting();
    /// A started task ran to its end; its host may drop it.
    static void NoteFinished() { FinishedCount()++; }
    /// Counts up whenever a started task ends, so hosts sweep only then.
    static unsigned long& FinishedCount() {
        static unsigned long n = 0;
        return n;
    }
};

class Task {
public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        std::exception_ptr exception;
        std::shared_ptr<TaskLife> life;
        bool root = false;

        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                if (auto c = h.promise().continuation) return c;
                if (h.promise().root) TaskScheduler::NoteFinished();
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : m_Handle(h) {}
    Task(Task&& o) noexcept : m_Handle(std::exchange(o.m_Handle, {})) {}
    Task& operator=(Task&& o) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    /// Whether the task has run to its end (or was never started).
    bool Done() const { return !m_Handle || m_Handle.done(); }

    // Awaiting another task runs it inside this one and continues when it ends.
    bool await_ready() const noexcept { return Done(); }
    template <typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
        m_Handle.promise().continuation = parent;
        m_Handle.promise().life = parent.promise().life;
        return m_Handle;
    }
    void await_resume();

    /// The coroutine, for the host that starts it.
    Handle handle() const { return m_Handle; }

private:
    Handle m_Handle;
};

/// Resume after this many seconds of game time (at the earliest on the next frame).
struct Wait {
    explicit Wait(float seconds) : seconds(seconds) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> h);
    void await_resume() const noexcept {}
};

/// Resume after this many seconds of real time (at the earliest on the next frame).
struct WaitRealtime {
    explicit WaitRealtime(double seconds) : seconds(seconds) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> h);
    void await_resume() const noexcept {}
};

/// Resume on the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> h);
    void await_resume() const noexcept {}
};


}  // namespace quorvel::engine
