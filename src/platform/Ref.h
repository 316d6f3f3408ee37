// References that never dangle: a Ref to a scene object or component reads as
// absent once the engine has destroyed its target (at the end of the frame in which
// Destroy was asked for), even if something else still holds the memory.
#pragma once

#include <cassert>
#include <cstddef>
#include <memory>

namespace tints {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    template <class U>
    Ref(const std::shared_ptr<U>& p) : p_(p), raw_(p.get()) {}
    template <class U>
    Ref(const Ref<U>& o) : p_(o.p_), raw_(o.raw_) {}
    // From a raw pointer to a live engine object (scene object or component).
    template <class U>
    Ref(U* raw) {
        if (!raw) return;
        std::shared_ptr<T> s = std::static_pointer_cast<T>(raw->Shared());
        p_ = s;
        raw_ = s.get();
    }

    // nullptr when never set, released, or destroyed by the engine. The game reads
    // its Refs every step, so this takes no lock: scene objects are made and freed on
    // the game thread, and a target that has not expired is alive while it looks.
    T* Get() const {
        if (p_.expired() || !raw_ || raw_->IsDestroyed()) return nullptr;
        return raw_;
    }
    T* operator->() const {
        T* t = Get();
        assert(t && "dereferenced an absent Ref: check it first");
        return t;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* o) const { return Get() == o; }
    void Reset() {
        p_.reset();
        raw_ = nullptr;
    }
    const std::weak_ptr<T>& Weak() const { return p_; }

private:
    template <class U>
    friend class Ref;
    std::weak_ptr<T> p_;
    T* raw_ = nullptr;  // what p_ points to; read only while p_ has not expired
};

}  // namespace tints
