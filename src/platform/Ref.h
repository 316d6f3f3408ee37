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
    Ref(const std::shared_ptr<U>& p) : p_(p) {}
    template <class U>
    Ref(const Ref<U>& o) : p_(o.Weak()) {}
    // From a raw pointer to a live engine object (scene object or component).
    template <class U>
    Ref(U* raw) {
        if (raw) p_ = std::static_pointer_cast<T>(raw->Shared());
    }

    // nullptr when never set, released, or destroyed by the engine.
    T* Get() const {
        std::shared_ptr<T> s = p_.lock();
        if (!s || s->IsDestroyed()) return nullptr;
        return s.get();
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
    void Reset() { p_.reset(); }
    const std::weak_ptr<T>& Weak() const { return p_; }

private:
    std::weak_ptr<T> p_;
};

}  // namespace tints
