// A void() callable kept inside the object, with room for a Ref and a member pointer:
// what a button's press or a delayed call holds. std::function keeps anything larger
// than two pointers, or that holds a Ref, on the heap, and screens and delayed calls are
// set up in running frames. A callable that does not fit does not compile.
//
//   button->onClick = [self, action] { if (Screen* s = self.Get()) (s->*action)(); };
//   if (button->onClick) button->onClick();
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace tints {

class InlineCallback {
public:
    static constexpr std::size_t kRoom = 40;  // a Ref (24 bytes) and a member pointer (16)

    InlineCallback() noexcept = default;
    InlineCallback(std::nullptr_t) noexcept {}
    template <class F, class Fn = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<Fn, InlineCallback> && std::is_invocable_v<Fn&>>>
    InlineCallback(F&& f) {
        static_assert(sizeof(Fn) <= kRoom && alignof(Fn) <= alignof(std::max_align_t),
                      "the callable is larger than InlineCallback's room");
        static_assert(std::is_nothrow_move_constructible_v<Fn>, "the callable must move without throwing");
        ::new (static_cast<void*>(room_)) Fn(std::forward<F>(f));
        ops_ = &kOps<Fn>;
    }
    InlineCallback(const InlineCallback& o) {
        if (o.ops_) o.ops_->copy(room_, o.room_);
        ops_ = o.ops_;
    }
    InlineCallback(InlineCallback&& o) noexcept {
        if (o.ops_) o.ops_->move(room_, o.room_);
        ops_ = o.ops_;
        o.Reset();
    }
    InlineCallback& operator=(const InlineCallback& o) {
        if (this != &o) *this = InlineCallback(o);
        return *this;
    }
    InlineCallback& operator=(InlineCallback&& o) noexcept {
        if (this == &o) return *this;
        Reset();
        if (o.ops_) o.ops_->move(room_, o.room_);
        ops_ = o.ops_;
        o.Reset();
        return *this;
    }
    InlineCallback& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, InlineCallback> &&
                                                !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
    InlineCallback& operator=(F&& f) {
        return *this = InlineCallback(std::forward<F>(f));
    }
    ~InlineCallback() { Reset(); }

    explicit operator bool() const noexcept { return ops_ != nullptr; }
    // As std::function: calling an empty one throws std::bad_function_call.
    void operator()() const {
        if (!ops_) throw std::bad_function_call();
        ops_->call(room_);
    }

private:
    struct Ops {
        void (*call)(void*);
        void (*copy)(void*, const void*);
        void (*move)(void*, void*);  // the source is destroyed after
        void (*destroy)(void*);
    };
    template <class Fn>
    static constexpr Ops kOps = {
        [](void* p) { (*static_cast<Fn*>(p))(); },
        [](void* to, const void* from) { ::new (to) Fn(*static_cast<const Fn*>(from)); },
        [](void* to, void* from) { ::new (to) Fn(std::move(*static_cast<Fn*>(from))); },
        [](void* p) { static_cast<Fn*>(p)->~Fn(); },
    };

    void Reset() noexcept {
        if (ops_) ops_->destroy(room_);
        ops_ = nullptr;
    }

    alignas(std::max_align_t) mutable unsigned char room_[kRoom];
    const Ops* ops_ = nullptr;
};

}  // namespace tints
