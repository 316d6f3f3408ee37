// Components: the game's behaviour, attached to scene objects.
//
// Callbacks, in the order the engine calls them (see Engine.h for the frame):
//   OnCreate      once, when the component first sits on an active object in the scene
//   OnEnable      each time it becomes active and enabled (after OnCreate the first time)
//   OnFirstFrame  once, before its first FixedUpdate or Update
//   FixedUpdate   every physics step;  Update  every frame;  LateUpdate  after routines
//   OnDisable     when its object is deactivated or it is disabled
//   OnDestroy     when its object is destroyed (end of frame)
// An inactive object's components get no callbacks. A callback may create, clone,
// activate or destroy objects freely: structural changes never disturb the current
// pass (new components join the next pass; destruction waits for the frame's end).
//
// Define a component as   class Foo final : public Behaviour<Foo> { ... };
// Behaviour<T> supplies the copy used by Clone. Public fields are scene values. A
// component that holds containers may also have a constructor (const Foo&, CloneArena&):
// Clone then uses it, so that those containers can sit in the clone's arena.
// The engine calls FixedUpdate, Update and LateUpdate only on components that have
// them: the empty defaults below tell it so the first time they run, and a pass then
// skips that component for good, so a scene of mostly static parts costs little.
// An override must not call these base versions.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/CloneArena.h"
#include "platform/InlineCallback.h"
#include "platform/Routine.h"

namespace tints {

class GameObject;
class CloneMap;

// A delayed call's name. Only a string literal converts to one, so the call keeps the
// name itself instead of a copy: a longer name would take a heap block at every Invoke.
struct CallName {
    consteval CallName(const char* literal) : text(literal) {}
    std::string_view text;
};

class Component : public std::enable_shared_from_this<Component> {
public:
    Component() = default;
    // A copy (made by Clone) carries the scene values, never the engine bookkeeping.
    Component(const Component& o)
        : std::enable_shared_from_this<Component>(),
          enabled_(o.enabled_),
          isCollider_(o.isCollider_),
          noHooks_(o.noHooks_) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    GameObject& Object() const { return *owner_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool IsActiveAndEnabled() const;
    bool IsDestroyed() const { return destroyed_; }
    std::shared_ptr<Component> Shared() { return shared_from_this(); }

    template <class T>
    T* GetComponent() const;

    // Timed routines owned by this component (stopped with its object).
    RoutineHandle StartRoutine(Routine r);
    void StopAllRoutines();

    // Delayed calls by name: the name serves logs, IsInvoking and CancelInvoke.
    // They run even while the component is disabled, never after it is destroyed.
    void Invoke(CallName name, InlineCallback fn, float delaySeconds);
    void CancelInvoke(std::string_view name);
    void CancelInvoke();
    bool IsInvoking(std::string_view name) const;

    // A copy placed in the clone's arena (see CloneArena.h).
    virtual std::shared_ptr<Component> CloneComponent(CloneArena& arena) const = 0;
    // Called on a fresh clone: point references into the template's own subtree at
    // the matching objects of the clone.
    virtual void RemapRefs(const CloneMap&) {}
    // A pooled copy is made or taken again (ObjectPool): put back the runtime state a
    // fresh copy of `original` (this component's template) starts with, before OnCreate
    // runs again, keeping the room already made for it.
    virtual void Restore(const Component& original) { (void)original; }

protected:
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnFirstFrame() {}
    virtual void FixedUpdate() { NoHook(kHookFixedUpdate); }
    virtual void Update() { NoHook(kHookUpdate); }
    virtual void LateUpdate() { NoHook(kHookLateUpdate); }
    // The hooks found to be the empty defaults on any component of exactly this type
    // (null where the type is not known exactly). A type's hooks are the same for every
    // component of it, so the many copies of a track piece never join the pass lists
    // the first of them left at its first turn.
    virtual std::atomic<uint8_t>* TypeDefaultHooks() const { return nullptr; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    void NoHook(uint8_t bit) {
        noHooks_ |= bit;
        if (std::atomic<uint8_t>* type = TypeDefaultHooks()) type->fetch_or(bit, std::memory_order_relaxed);
    }
    friend class Engine;
    friend class GameObject;
    friend class Collider;
    friend class ObjectPool;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;  // OnCreate ran
    bool started_ = false;  // OnFirstFrame ran
    bool live_ = false;     // OnEnable ran and OnDisable has not
    bool registered_ = false;
    bool destroyed_ = false;
    bool isCollider_ = false;
    // Frame hooks, one bit each (kHook*): the per-frame lists it sits in, and the
    // hooks known to be the empty defaults (learned when one first ran).
    uint8_t inHookLists_ = 0;
    uint8_t noHooks_ = 0;
    bool inPendingStart_ = false;
    uint8_t sleptHooks_ = 0;  // the hook lists it left to sleep
    int32_t sleepSlot_ = -1;  // asleep (Engine::SleepUntilNear): its slot there
    uint64_t seq_ = 0;  // registration order: the order every pass visits components
    // Routines and delayed calls this component owns, so that stopping them on
    // deactivation or destruction costs nothing for the many that own none.
    int routineCount_ = 0;
    int invokeCount_ = 0;
    uint64_t firstRoutineId_ = 0;  // no running routine of it has a smaller id
    static constexpr uint8_t kHookFixedUpdate = 1, kHookUpdate = 2, kHookLateUpdate = 4;
};

// One per component type: the engines on every thread share it.
template <class T>
std::atomic<uint8_t>* DefaultHooksOfType() {
    static std::atomic<uint8_t> bits{0};
    return &bits;
}

template <class Self>
class Behaviour : public Component {
public:
    std::atomic<uint8_t>* TypeDefaultHooks() const override {
        if constexpr (std::is_final_v<Self>)
            return DefaultHooksOfType<Self>();
        else
            return nullptr;  // a class derived from Self may have hooks of its own
    }
    std::shared_ptr<Component> CloneComponent(CloneArena& arena) const override {
        if constexpr (std::is_constructible_v<Self, const Self&, CloneArena&>)
            return std::allocate_shared<Self>(ArenaAllocator<Self>(&arena), static_cast<const Self&>(*this), arena);
        else
            return std::allocate_shared<Self>(ArenaAllocator<Self>(&arena), static_cast<const Self&>(*this));
    }
};

}  // namespace tints
