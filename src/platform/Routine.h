// Timed routines: work that spans frames, written as C++20 coroutines.
//
//   Routine Blink(float t) { while (...) { ...; co_await Seconds{0.1f}; } }
//   RoutineHandle h = StartRoutine(Blink(1));   // runs at once up to its first wait
//
// Waits: NextFrame (resumes in the next frame's routine stage), Seconds (scaled game
// time, so time scale 0 holds it), Until (checked once per frame). A routine ends
// when it returns, when its handle is stopped, or when its component's object is
// deactivated or destroyed. The scheduler resumes every handle itself (no symmetric
// transfer), which keeps the port to toolchains without tail calls cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/Coro.h"

namespace tints {

enum class WaitKind : uint8_t { None, NextFrame, Seconds, Until };

// The condition of an Until wait: a small callable kept by value, trivially
// copyable and destructible. g++ 12 may destroy a temporary inside a co_await
// expression twice; with nothing to free, that is harmless. So an Until may
// capture pointers, references and plain values, never an owning object (a
// shared_ptr, a string): keep those in a named local of the routine instead.
class WaitCondition {
public:
    WaitCondition() = default;
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, WaitCondition>>>
    WaitCondition(F f) {  // NOLINT: implicit on purpose, Until{[&] { ... }}
        static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>,
                      "Until: capture only pointers, references and plain values (see WaitCondition)");
        static_assert(sizeof(F) <= kSize && alignof(F) <= alignof(std::max_align_t),
                      "Until: the condition captures too much; capture a pointer to a struct");
        ::new (static_cast<void*>(buf_)) F(f);
        call_ = [](const void* p) { return static_cast<bool>((*static_cast<const F*>(p))()); };
    }
    bool operator()() const { return call_ ? call_(buf_) : true; }
    explicit operator bool() const { return call_ != nullptr; }

private:
    static constexpr size_t kSize = 48;
    alignas(std::max_align_t) unsigned char buf_[kSize] = {};
    bool (*call_)(const void*) = nullptr;
};

struct WaitState {
    WaitKind kind = WaitKind::None;
    double wakeTime = 0;        // Seconds: scaled game time to resume at
    WaitCondition until;        // Until: resume once this is true
    int64_t suspendedFrame = 0; // never resumes in the frame it suspended in
};

class Routine {
public:
    struct promise_type {
        WaitState wait;
        Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
        // Frames come from a free list (see ReserveFrames): routines start on events in
        // running frames, and a frame must not reach for the heap.
        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size) noexcept;
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    // The scheduler takes ownership of the coroutine frame.
    Handle Release() { return std::exchange(h_, {}); }

    // Frames up to kFrameBlock bytes (every routine of the game) reuse blocks of a free
    // list that only grows; larger ones use the heap. Makes sure `count` blocks are free
    // or could be taken without a heap allocation; the engine reserves at its start.
    static constexpr std::size_t kFrameBlock = 512;
    static void ReserveFrames(int count);
    // Blocks made so far, free or in use (tests and benchmarks).
    static int FrameBlocks();

private:
    Handle h_{};
};

// Handle kept in a field so a routine can be stopped before a new one starts.
struct RoutineHandle {
    uint64_t id = 0;
    bool IsRunning() const;  // false once finished or stopped
    void Stop();             // no effect when not running
    explicit operator bool() const { return IsRunning(); }
};

// Marks the frame in which a wait began; defined with the engine.
int64_t CurrentFrameForRoutines();
double CurrentTimeForRoutines();

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait.kind = WaitKind::NextFrame;
        h.promise().wait.suspendedFrame = CurrentFrameForRoutines();
    }
    void await_resume() const noexcept {}
};

struct Seconds {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait.kind = WaitKind::Seconds;
        h.promise().wait.wakeTime = CurrentTimeForRoutines() + seconds;
        h.promise().wait.suspendedFrame = CurrentFrameForRoutines();
    }
    void await_resume() const noexcept {}
};

struct Until {
    WaitCondition condition;
    bool await_ready() const { return condition(); }
    void await_suspend(Routine::Handle h) const {
        h.promise().wait.kind = WaitKind::Until;
        h.promise().wait.until = condition;
        h.promise().wait.suspendedFrame = CurrentFrameForRoutines();
    }
    void await_resume() const noexcept {}
};

}  // namespace tints
