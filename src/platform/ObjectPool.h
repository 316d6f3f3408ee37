// Copies of one template made ahead and used again, so effects that come and go while
// the pair runs (a coin's "+1", a landing splash, a praise popup) cost no allocation.
//
//   pool.Fill(*templ, 16, canvas);              // at a level reset: copies wait, unplaced
//   GameObject* pop = pool.Take(*templ, canvas); // as Clone(*templ, canvas) would
//   GameObject::Destroy(pop);                    // back to the pool at the end of the frame
//
// A taken copy is placed and switched on the way Clone places a fresh one: the
// template's names, active flags, layers, marks and local poses, at the end of its
// parent's children, with OnCreate, OnEnable and OnFirstFrame run again and its
// components last in every pass. Destroying it (it or anything that destroys it by name)
// brings it back instead: it goes through OnDisable and OnDestroy, its routines and
// delayed calls end, and every Ref to it reads as absent while it waits. What game code
// sets on a copy it must set on each take: a copy keeps its own material instances and
// the values written into its components. A copy destroyed with its parent is gone for
// good; the next Fill makes up for it. With no copy waiting, Take clones a fresh one that
// joins the pool.
#pragma once

#include <memory>
#include <vector>

#include "platform/GameObject.h"
#include "platform/Math.h"

namespace tints {

class ObjectPool {
public:
    ObjectPool() = default;
    // A copied component (Clone) gets a pool of its own, empty.
    ObjectPool(const ObjectPool&) : ObjectPool() {}
    ObjectPool& operator=(const ObjectPool&) = delete;
    ~ObjectPool();

    // Makes copies of templ until `count` wait (dropping copies of another template), and
    // room for them among parent's children. Allocates: call it outside running frames.
    void Fill(const GameObject& templ, int count, GameObject* parent = nullptr);
    // A waiting copy of templ placed under parent with the template's local pose. A pool
    // filled with another template starts over with this one.
    GameObject* Take(const GameObject& templ, GameObject* parent);
    // A waiting copy at a world position and rotation under parent.
    GameObject* Take(const GameObject& templ, Vec3 position, Quat rotation, GameObject* parent);

    // Each copy is taken once: taken, it leaves the pool and is destroyed like any clone.
    // For objects whose components keep state a take would not put back (a whole
    // screen): clones made ahead of the frame that needs them.
    void TakeOnce() { once_ = true; }

    // Prepares the copies that wait (a material instance made ahead, say).
    template <class F>
    void ForEachWaiting(F f) {
        for (const auto& copy : waiting_) f(*copy);
    }
    int Waiting() const { return static_cast<int>(waiting_.size()); }
    // Copies that came back at least once: tests and tuning.
    int Returns() const { return returns_; }

private:
    friend class Engine;
    void Use(const GameObject& templ);
    std::shared_ptr<GameObject> Next();
    static void Reset(GameObject& copy, const GameObject& templ);
    static bool Matches(const GameObject& copy, const GameObject& templ);
    void GiveBack(std::shared_ptr<GameObject> copy);  // the engine, instead of destroying

    Ref<GameObject> templ_;
    std::vector<std::shared_ptr<GameObject>> waiting_;
    std::vector<std::shared_ptr<GameObject>> all_;  // waiting or taken, to cut them loose at the end
    int returns_ = 0;
    bool once_ = false;
};

}  // namespace tints
