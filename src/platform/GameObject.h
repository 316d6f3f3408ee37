// Scene objects: a name, an active flag, a layer, ordered children, components and
// a transform (local position, rotation and scale; world values derived).
//
// Objects live in the engine's scene tree, or are templates: stored objects that
// never run and are copied into the scene with Clone. Ownership runs down the tree;
// hold a Ref<GameObject> (never a raw pointer) across frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace tints {

enum class Space { Self, World };

class GameObject;
// An object's children and components. Those of a clone sit in its arena (PieceAllocator).
using ChildList = std::vector<std::shared_ptr<GameObject>, PieceAllocator<std::shared_ptr<GameObject>>>;
using ComponentList = std::vector<std::shared_ptr<Component>, PieceAllocator<std::shared_ptr<Component>>>;

class GameObject : public std::enable_shared_from_this<GameObject> {
    struct MakeKey {
        explicit MakeKey() = default;
    };

public:
    // Only the engine makes objects (Create, CreateTemplate, Clone); the key keeps
    // this constructor, which allocate_shared needs, to it.
    GameObject(MakeKey, std::string name) : name_(std::move(name)) {}
    // A piece of a clone: its lists of children and components start in the clone's arena.
    GameObject(MakeKey, std::string name, CloneArena& arena)
        : name_(std::move(name)),
          children_(PieceAllocator<std::shared_ptr<GameObject>>(&arena)),
          components_(PieceAllocator<std::shared_ptr<Component>>(&arena)) {}
    // A scene object under parent (a scene root when parent is null). Under a
    // template it becomes part of that template.
    static GameObject* Create(std::string name, GameObject* parent = nullptr);
    // A template: kept by the engine until the scene is reloaded; never runs.
    static GameObject* CreateTemplate(std::string name);
    // Copies the template's whole subtree with its components, names the copy
    // "<name>(Clone)" and places it at the world position and rotation given.
    static GameObject* Clone(const GameObject& templ, Vec3 position, Quat rotation, GameObject* parent);
    static GameObject* Clone(const GameObject& templ, GameObject* parent);  // keeps the template's local pose
    // Destroyed with its subtree at the end of the frame.
    static void Destroy(GameObject* obj);

    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    // ---- identity and hierarchy
    const std::string& Name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    int Layer() const { return layer_; }
    void SetLayer(int layer);
    bool ActiveSelf() const { return active_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool on);
    // Bits the game keeps on an object for its own bookkeeping (a coin already counted),
    // where a marker component would cost an allocation in a running frame. Clone
    // copies them.
    bool HasMark(uint32_t bits) const { return (marks_ & bits) != 0; }
    void AddMark(uint32_t bits) { marks_ |= bits; }
    void RemoveMark(uint32_t bits) { marks_ &= ~bits; }
    bool IsDestroyed() const { return destroyed_; }
    // On a template object with children a level seldom uses (a road panel's obstacle
    // holders and markers, a holder's blocks): a clone of it leaves uncopied all of its
    // children while it is switched off, or the switched-off ones at the end of its
    // children while it is on, until they are asked for (by name, index or list), it
    // gets a child, or it is switched on with some of them on. Nothing can tell the
    // difference, registration order included, as long as no reference leads into or
    // out of those children from the rest of the template: the late copy remaps only
    // references among the children themselves. A child asked for by name that is a
    // bare leaf (no components, no children) is copied alone, and takes its place
    // among the rest when they are copied.
    void CopyChildrenOnUse() { copyChildrenOnUse_ = true; }
    bool IsTemplate() const { return !inScene_; }
    bool InScene() const { return inScene_; }
    std::shared_ptr<GameObject> Shared() { return shared_from_this(); }

    GameObject* Parent() const { return parent_; }
    int ChildCount() const { return static_cast<int>(Kids().size()); }
    GameObject* Child(int i) const;  // null when out of range
    // Direct child by exact name; a "a/b" path walks down. Null when missing.
    GameObject* FindChild(std::string_view name) const;
    // Direct child not destroyed with exactly this name ('/' is part of it). Null when missing.
    GameObject* ChildNamed(std::string_view name) const;
    // Depth-first search of the subtree (this object excluded).
    GameObject* FindDescendant(std::string_view name) const;
    const ChildList& Children() const { return Kids(); }
    // The children copied so far. Those a clone has not copied yet (CopyChildrenOnUse)
    // are switched off, or below a switched-off object, and are copies of its template's
    // children: a walk that skips switched-off objects, or that reads the templates too,
    // may use this and copy nothing.
    const ChildList& BuiltChildren() const { return children_; }
    int SiblingIndex() const;
    // worldPositionStays keeps the world pose, as re-parenting in a scene editor does.
    void SetParent(GameObject* parent, bool worldPositionStays = true);

    // ---- transform
    Vec3 LocalPosition() const { return localPos_; }
    Quat LocalRotation() const { return localRot_; }
    Vec3 LocalScale() const { return localScale_; }
    Vec3 LocalEulerAngles() const { return localRot_.EulerAngles(); }
    void SetLocalPosition(Vec3 p);
    void SetLocalRotation(Quat q);
    void SetLocalEulerAngles(Vec3 e) { SetLocalRotation(Quat::Euler(e)); }
    void SetLocalScale(Vec3 s);

    Vec3 Position() const { return LocalToWorld().Translation(); }
    Quat Rotation() const;
    Vec3 EulerAngles() const { return Rotation().EulerAngles(); }
    Vec3 LossyScale() const;
    void SetPosition(Vec3 world);
    void SetRotation(Quat world);
    void SetEulerAngles(Vec3 e) { SetRotation(Quat::Euler(e)); }

    Vec3 Forward() const { return Rotation() * Vec3::Forward(); }
    Vec3 Right() const { return Rotation() * Vec3::Right(); }
    Vec3 Up() const { return Rotation() * Vec3::Up(); }
    // Moves along the object's own axes (Space::Self) or the world axes.
    void Translate(Vec3 delta, Space space = Space::Self);
    // Euler degrees about the object's own axes (Space::Self) or the world axes.
    void Rotate(Vec3 eulerDegrees, Space space = Space::Self);
    void LookAt(Vec3 worldTarget, Vec3 worldUp = Vec3::Up());
    Vec3 TransformPoint(Vec3 local) const { return LocalToWorld().MultiplyPoint(local); }
    Vec3 InverseTransformPoint(Vec3 world) const { return WorldToLocal().MultiplyPoint(world); }
    Vec3 TransformDirection(Vec3 d) const { return Rotation() * d; }
    const Mat4& LocalToWorld() const;
    // Worked out on each call: only colliders need it often, and they keep their own
    // (a copy in every object would make a track's objects a sixth larger).
    Mat4 WorldToLocal() const { return LocalToWorld().InverseAffine(); }

    // ---- components
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = As<T>(c.get()); t && !c->IsDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy() && InScene()) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        // Children left for later are switched off: only an inactive search needs them.
        for (const auto& ch : includeInactive || !InScene() ? Kids() : children_)
            if (T* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !active_) return;
        for (const auto& c : components_)
            if (auto* t = As<T>(c.get())) out.push_back(t);
        for (const auto& ch : includeInactive ? Kids() : children_) ch->GetComponentsInChildren(out, includeInactive);
    }
    const ComponentList& Components() const { return components_; }

private:
    // c as a T, or null. A final class is only ever itself, so comparing the type is
    // enough: lookups run in frame code, and a full dynamic_cast costs several times more.
    template <class T>
    static T* As(Component* c) {
        if constexpr (std::is_final_v<T>)
            return c && typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
        else
            return dynamic_cast<T*>(c);
    }

    friend class Engine;
    friend class CloneMap;
    friend class ObjectPool;
    static std::shared_ptr<GameObject> Make(std::string name);
    static std::shared_ptr<GameObject> Make(std::string name, CloneArena& arena);
    // Hangs a fresh object under parent, or makes it a scene root; returns it.
    static GameObject* Place(std::shared_ptr<GameObject> obj, GameObject* parent);
    void Attach(std::shared_ptr<Component> c);
    void AdoptChild(std::shared_ptr<GameObject> child, int index = -1);
    std::shared_ptr<GameObject> DetachFromParent();
    void MarkWorldDirty();
    // The children, copied first if they were left for later (CopyChildrenOnUse).
    const ChildList& Kids() const {
        if (childrenFrom_) const_cast<GameObject*>(this)->CopyChildrenNow();
        return children_;
    }
    void CopyChildrenNow();
    // Copies the child left for later at index i of childrenFrom_'s children on its
    // own, if it is a bare leaf and its place has a bit; null otherwise.
    GameObject* TakeLater(size_t i);
    bool Taken(size_t i) const;
    void RemapSubtree(const CloneMap& map);
    // Components in the subtrees of the children from `first` on, as a copy would hold them.
    uint32_t ComponentsBelow(size_t first) const;
    GameObject* NamedChild(std::string_view name, bool liveOnly) const;
    bool LaterMayBeLive() const;  // a child left for later is switched on
    // A template part gained or lost a child or component: counts kept above are stale.
    void ShapeChanged();
    // `later`: children marked CopyChildrenOnUse may be left for later.
    std::shared_ptr<GameObject> CopySubtree(CloneMap& map, CloneArena& arena, bool later) const;
    // The copy a Clone hangs in the scene: the subtree with its references remapped.
    // A pool keeps its copies whole (later = false): it compares them with the template.
    std::shared_ptr<GameObject> CopyForClone(bool later) const;
    // Scene membership and activation walk the subtree in tree order.
    void EnterScene();
    void PropagateActivation(bool becameActive);
    // False when no component below this object can be live, so a deactivation
    // pass need not walk it: the object is inactive, and every deactivation so far
    // reached its components (see Engine::DeactivationSkipped).
    bool MayHoldLive() const;

    // Laid out without holes: a 2,000-row track holds some 40,000 of these, and a
    // reset's time goes much into first touches of fresh memory.
    std::string name_;
    bool active_ = true;
    bool inScene_ = false;
    bool destroyed_ = false;
    bool pendingDestroy_ = false;
    mutable bool worldDirty_ = true;
    bool sleepFocus_ = false;  // sleepers wake by this object's z (Engine::SleepUntilNear)
    bool copyChildrenOnUse_ = false;
    // A bare leaf copied alone from the children left for later (TakeLater): 1 + its
    // place among them, until the rest are copied. Its parent keeps one bit per place.
    uint8_t takenAt_ = 0;
    int layer_ = 0;
    uint32_t marks_ = 0;
    int enabledColliders_ = 0;  // their ray-test bounds follow this object's pose
    uint32_t takenMask_ = 0;
    class ObjectPool* pool_ = nullptr;  // a pooled copy's root: Destroy gives it back
    GameObject* parent_ = nullptr;
    ChildList children_;
    ComponentList components_;
    Vec3 localPos_{};
    Quat localRot_{};
    Vec3 localScale_{1, 1, 1};
    mutable Mat4 world_;
    // Children not copied yet: those of this template object from laterFrom_ on, to
    // follow the ones built. Their components have registration numbers kept for them
    // from firstSeq_ on (0 while not in the scene).
    uint32_t laterFrom_ = 0;
    uint32_t laterComponents_ = 0;
    std::shared_ptr<const GameObject> childrenFrom_;
    // For a leaf copied alone: the template child it is the copy of. Its place is found by
    // it, not by index, since the template may lose a child before the rest are copied; the
    // reference keeps that child's address from being another object's meanwhile.
    std::shared_ptr<const GameObject> takenFrom_;
    uint64_t firstSeq_ = 0;
    // On a template: the arena bytes its last copy took (and its children left for
    // later), so the next copy takes one block that fits.
    mutable uint32_t copyBytes_ = 0, laterBytes_ = 0;
    // On a template: ComponentsBelow(belowFrom_), while its shape stays (-1: not known).
    mutable uint32_t belowCount_ = 0;
    mutable int32_t belowFrom_ = -1;
};

// Template object -> its copy, for RemapRefs of cloned components.
class CloneMap {
public:
    // Each map takes the room the last one on this thread left, so a track of
    // thousands of clones grows it a few times, not a few times per clone.
    CloneMap();
    ~CloneMap();
    CloneMap(const CloneMap&) = delete;
    CloneMap& operator=(const CloneMap&) = delete;
    GameObject* Find(const GameObject* original) const;
    void Remap(Ref<GameObject>& r) const;

private:
    friend class GameObject;
    using Pairs = std::vector<std::pair<const GameObject*, GameObject*>>;
    static Pairs& Spare();
    void Sort();
    // Filled in tree order, then sorted by original for the lookups.
    Pairs map_;
};

template <class T>
T* Component::GetComponent() const {
    return owner_ ? owner_->GetComponent<T>() : nullptr;
}

}  // namespace tints
