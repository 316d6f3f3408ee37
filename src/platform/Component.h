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
// Behaviour<T> supplies the copy used by Clone. Public fields are scene values.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Routine.h"

namespace tints {

class GameObject;
class CloneMap;

class Component : public std::enable_shared_from_this<Component> {
public:
    Component() = default;
    // A copy (made by Clone) carries the scene values, never the engine bookkeeping.
    Component(const Component& o) : std::enable_shared_from_this<Component>(), enabled_(o.enabled_) {}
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
    void Invoke(std::string_view name, std::function<void()> fn, float delaySeconds);
    void CancelInvoke(std::string_view name);
    void CancelInvoke();
    bool IsInvoking(std::string_view name) const;

    virtual std::shared_ptr<Component> CloneComponent() const = 0;
    // Called on a fresh clone: point references into the template's own subtree at
    // the matching objects of the clone.
    virtual void RemapRefs(const CloneMap&) {}

protected:
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnFirstFrame() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class Engine;
    friend class GameObject;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;    // OnCreate ran
    bool started_ = false;    // OnFirstFrame ran
    bool live_ = false;       // OnEnable ran and OnDisable has not
    bool registered_ = false;
    size_t regIndex_ = 0;  // slot in the engine's registry
    bool destroyed_ = false;
};

template <class Self>
class Behaviour : public Component {
public:
    std::shared_ptr<Component> CloneComponent() const override {
        return std::make_shared<Self>(static_cast<const Self&>(*this));
    }
};

}  // namespace tints
