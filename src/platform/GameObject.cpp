#include "platform/GameObject.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/Engine.h"

namespace tints {

std::shared_ptr<GameObject> GameObject::Make(std::string name) {
    return std::make_shared<GameObject>(MakeKey{}, std::move(name));
}

std::shared_ptr<GameObject> GameObject::Make(std::string name, CloneArena& arena) {
    return std::allocate_shared<GameObject>(ArenaAllocator<GameObject>(&arena), MakeKey{}, std::move(name), arena);
}

GameObject::~GameObject() = default;

GameObject* GameObject::Place(std::shared_ptr<GameObject> obj, GameObject* parent) {
    GameObject* raw = obj.get();
    if (parent) {
        parent->AdoptChild(std::move(obj));
    } else {
        Engine::Current().AddRoot(std::move(obj));
        raw->EnterScene();
    }
    return raw;
}

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    return Place(Make(std::move(name)), parent);
}

GameObject* GameObject::CreateTemplate(std::string name) {
    auto obj = Make(std::move(name));
    GameObject* raw = obj.get();
    Engine::Current().AddTemplate(std::move(obj));
    return raw;
}

void GameObject::Destroy(GameObject* obj) {
    if (obj && Engine::Exists()) Engine::Current().RequestDestroy(obj);
}

bool GameObject::ActiveInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

GameObject* GameObject::Child(int i) const {
    if (i < 0) return nullptr;
    const auto n = static_cast<size_t>(i);
    // Those built first come first, unless some later ones were copied alone.
    const auto& kids = n < children_.size() && !takenMask_ ? children_ : Kids();
    return n < kids.size() ? kids[n].get() : nullptr;
}

GameObject* GameObject::FindChild(std::string_view name) const {
    size_t slash = name.find('/');
    GameObject* c = NamedChild(name.substr(0, slash), false);
    return !c || slash == std::string_view::npos ? c : c->FindChild(name.substr(slash + 1));
}

GameObject* GameObject::ChildNamed(std::string_view name) const { return NamedChild(name, true); }

GameObject* GameObject::FindDescendant(std::string_view name) const {
    for (const auto& c : Kids()) {
        if (c->name_ == name) return c.get();
        if (GameObject* d = c->FindDescendant(name)) return d;
    }
    return nullptr;
}

int GameObject::SiblingIndex() const {
    if (!parent_) return 0;
    if (parent_->takenMask_) parent_->Kids();  // children copied alone sit out of place
    for (size_t i = 0; i < parent_->children_.size(); ++i)
        if (parent_->children_[i].get() == this) return static_cast<int>(i);
    return 0;
}

void GameObject::ShapeChanged() {
    for (GameObject* o = this; o; o = o->parent_) o->belowFrom_ = -1;
}

void GameObject::AdoptChild(std::shared_ptr<GameObject> child, int index) {
    if (childrenFrom_) CopyChildrenNow();  // the new child goes after them
    if (!inScene_) ShapeChanged();
    GameObject* raw = child.get();
    raw->parent_ = this;
    if (index < 0 || index > ChildCount())
        children_.push_back(std::move(child));
    else
        children_.insert(children_.begin() + index, std::move(child));
    raw->MarkWorldDirty();
    if (inScene_ && !raw->inScene_) raw->EnterScene();
}

std::shared_ptr<GameObject> GameObject::DetachFromParent() {
    std::shared_ptr<GameObject> self;
    if (parent_) {
        if (!parent_->inScene_) parent_->ShapeChanged();
        // A leaf copied alone leaves after the rest are copied, so the copy holds what a
        // whole copy would have held, and no place is left waiting for it.
        if (takenAt_ != 0 && parent_->childrenFrom_) parent_->CopyChildrenNow();
        auto& sib = parent_->children_;
        for (auto it = sib.begin(); it != sib.end(); ++it)
            if (it->get() == this) {
                self = std::move(*it);
                sib.erase(it);
                takenAt_ = 0;
                takenFrom_.reset();
                break;
            }
        parent_ = nullptr;
    } else if (inScene_) {
        self = shared_from_this();
        Engine::Current().RemoveRoot(this);
    }
    return self;
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    Vec3 wp = Position();
    Quat wr = Rotation();
    Vec3 ws = LossyScale();
    bool wasActive = ActiveInHierarchy();
    std::shared_ptr<GameObject> self = DetachFromParent();
    if (!self) self = shared_from_this();
    if (parent) {
        parent->AdoptChild(std::move(self));
    } else if (inScene_) {
        Engine::Current().AddRoot(std::move(self));
    }
    MarkWorldDirty();
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vec3 ps = parent ? parent->LossyScale() : Vec3::One();
        SetLocalScale(
            {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z});
    }
    bool nowActive = ActiveInHierarchy();
    if (inScene_ && wasActive != nowActive) PropagateActivation(nowActive);
}

void GameObject::SetActive(bool on) {
    if (active_ == on) return;
    if (on && LaterMayBeLive()) CopyChildrenNow();
    bool parentActive = !parent_ || parent_->ActiveInHierarchy();
    active_ = on;
    if (!inScene_ || !parentActive) return;
    if (!pendingDestroy_)
        PropagateActivation(on);
    else if (!on)
        Engine::Current().deactivationsSkipped_ += 1;
}

bool GameObject::MayHoldLive() const {
    return active_ || Engine::Current().deactivationsSkipped_ > 0;
}

void GameObject::EnterScene() {
    // Tree order: a parent's components are created and enabled before its children's.
    inScene_ = true;
    Engine& engine = Engine::Current();
    for (size_t i = 0; i < components_.size(); ++i) engine.RegisterComponent(components_[i].get());
    // Most of a road panel is switched-off obstacles: their own flag settles it.
    if (active_ && !components_.empty() && ActiveInHierarchy()) {
        for (size_t i = 0; i < components_.size(); ++i) {
            Component* c = components_[i].get();
            if (!c->created_) {
                c->created_ = true;
                c->OnCreate();
            }
            if (c->enabled_ && !c->live_ && ActiveInHierarchy()) {
                c->live_ = true;
                Engine::Current().ComponentWentLive(c);
                c->OnEnable();
            }
        }
    }
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->EnterScene();
    // The children left for later would have come last: their numbers are kept here.
    if (childrenFrom_) firstSeq_ = engine.ReserveSeqs(laterComponents_);
}

void GameObject::PropagateActivation(bool becameActive) {
    if (becameActive && !active_) return;  // an inactive child stays dormant
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyed_) continue;
        if (becameActive) {
            if (!ActiveInHierarchy()) return;  // a callback switched us off again
            if (!c->created_) {
                c->created_ = true;
                c->OnCreate();
            }
            if (c->enabled_ && !c->live_) {
                c->live_ = true;
                Engine::Current().ComponentWentLive(c);
                c->OnEnable();
            }
        } else if (c->live_) {
            c->live_ = false;
            Engine::Current().ComponentWentDormant(c);
            Engine::Current().StopRoutinesOf(c);
            c->OnDisable();
        } else {
            Engine::Current().StopRoutinesOf(c);
        }
    }
    for (size_t i = 0; i < children_.size(); ++i) {
        GameObject& ch = *children_[i];
        if (!becameActive && !ch.MayHoldLive()) continue;  // dormant already
        ch.PropagateActivation(becameActive);
    }
}

void GameObject::Attach(std::shared_ptr<Component> c) {
    Component* raw = c.get();
    raw->owner_ = this;
    components_.push_back(std::move(c));
    if (!inScene_) {
        ShapeChanged();
        return;
    }
    Engine::Current().RegisterComponent(raw);
    if (ActiveInHierarchy()) {
        raw->created_ = true;
        raw->OnCreate();
        if (raw->enabled_ && ActiveInHierarchy() && !raw->live_) {
            raw->live_ = true;
            Engine::Current().ComponentWentLive(raw);
            raw->OnEnable();
        }
    }
}

// ---------------------------------------------------------------- transform

void GameObject::MarkWorldDirty() {
    // A dirty object's subtree is dirty already: reading any descendant cleans its
    // ancestors first, so a clean descendant under a dirty parent cannot exist.
    if (worldDirty_) return;
    worldDirty_ = true;
    if (enabledColliders_ > 0) Engine::Current().CollidersMoved(*this);
    if (sleepFocus_) Engine::Current().focusMoved_ = true;
    for (const auto& c : children_) c->MarkWorldDirty();
}

const Mat4& GameObject::LocalToWorld() const {
    if (worldDirty_) {
        Mat4 local = Mat4::TRS(localPos_, localRot_, localScale_);
        world_ = parent_ ? parent_->LocalToWorld() * local : local;
        worldDirty_ = false;
    }
    return world_;
}

void GameObject::SetLayer(int layer) {
    if (layer == layer_) return;
    layer_ = layer;
    if (enabledColliders_ > 0) Engine::Current().CollidersMoved(*this);
}

namespace {
// Bit for bit, so a sign of zero that would reach the matrix still counts as a change.
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
}  // namespace

// Clips pose objects every frame, often to where they already stand (a finished clip
// holds its last pose): an unchanged value leaves the world matrix, and the ray-test
// bounds of the object's colliders, as they are.
void GameObject::SetLocalPosition(Vec3 p) {
    if (SameBits(p, localPos_)) return;
    localPos_ = p;
    MarkWorldDirty();
}

void GameObject::SetLocalRotation(Quat q) {
    if (SameBits(q, localRot_)) return;
    localRot_ = q;
    MarkWorldDirty();
}

void GameObject::SetLocalScale(Vec3 s) {
    if (SameBits(s, localScale_)) return;
    localScale_ = s;
    MarkWorldDirty();
}

Quat GameObject::Rotation() const {
    Quat q = localRot_;
    for (const GameObject* p = parent_; p; p = p->parent_) q = p->localRot_ * q;
    return q;
}

Vec3 GameObject::LossyScale() const {
    Vec3 s = localScale_;
    for (const GameObject* p = parent_; p; p = p->parent_) s = Scale(s, p->localScale_);
    return s;
}

void GameObject::SetPosition(Vec3 world) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(world) : world);
}

void GameObject::SetRotation(Quat world) {
    SetLocalRotation(parent_ ? parent_->Rotation().Inverse() * world : world);
}

void GameObject::Translate(Vec3 d, Space space) {
    if (space == Space::Self) d = Rotation() * d;
    SetPosition(Position() + d);
}

void GameObject::Rotate(Vec3 e, Space space) {
    Quat q = Quat::Euler(e);
    if (space == Space::Self)
        SetLocalRotation(localRot_ * q);
    else
        SetRotation(q * Rotation());
}

void GameObject::LookAt(Vec3 target, Vec3 up) {
    Vec3 d = target - Position();
    if (d.SqrMagnitude() < 1e-12f) return;
    SetRotation(Quat::LookRotation(d, up));
}

// ---------------------------------------------------------------- cloning

namespace {
bool Copied(const GameObject& child, bool pendingDestroy) { return !pendingDestroy && !child.IsDestroyed(); }
}  // namespace

uint32_t GameObject::ComponentsBelow(size_t first) const {
    uint32_t n = 0;
    for (size_t i = first; i < children_.size(); ++i) {
        const GameObject& ch = *children_[i];
        if (!Copied(ch, ch.pendingDestroy_)) continue;
        for (const auto& c : ch.components_) n += c->destroyed_ ? 0 : 1;
        n += ch.ComponentsBelow(0) + (ch.childrenFrom_ ? ch.laterComponents_ : 0);
    }
    return n;
}

std::shared_ptr<GameObject> GameObject::CopySubtree(CloneMap& map, CloneArena& arena, bool later) const {
    auto copy = Make(name_, arena);
    copy->active_ = active_;
    copy->layer_ = layer_;
    copy->marks_ = marks_;
    copy->localPos_ = localPos_;
    copy->localRot_ = localRot_;
    copy->localScale_ = localScale_;
    map.map_.emplace_back(this, copy.get());
    copy->components_.reserve(components_.size());
    for (const auto& c : components_) {
        if (c->destroyed_) continue;
        auto cc = c->CloneComponent(arena);
        cc->owner_ = copy.get();
        copy->components_.push_back(std::move(cc));
    }
    // Left for later: every child of a switched-off object, the switched-off children
    // at the end of a switched-on one's.
    // A whole copy, or one of an object with children copied alone: what this one left
    // for later is copied first.
    if (!later || takenMask_) Kids();
    size_t now = children_.size();
    if (later && copyChildrenOnUse_ && !inScene_ && !childrenFrom_) {
        if (!active_) now = 0;
        while (now > 0 && !children_[now - 1]->active_) --now;
    }
    copy->children_.reserve(now);
    for (size_t i = 0; i < now; ++i) {
        const GameObject& ch = *children_[i];
        if (!Copied(ch, ch.pendingDestroy_)) continue;
        auto cc = ch.CopySubtree(map, arena, later);
        cc->parent_ = copy.get();
        copy->children_.push_back(std::move(cc));
    }
    if (childrenFrom_) {  // the rest are still the template's: so are the copy's
        copy->childrenFrom_ = childrenFrom_;
        copy->laterFrom_ = laterFrom_;
        copy->laterComponents_ = laterComponents_;
    } else if (now < children_.size()) {
        if (belowFrom_ != static_cast<int32_t>(now)) {  // worked out once per template shape
            belowCount_ = ComponentsBelow(now);
            belowFrom_ = static_cast<int32_t>(now);
        }
        copy->childrenFrom_ = shared_from_this();
        copy->laterFrom_ = static_cast<uint32_t>(now);
        copy->laterComponents_ = belowCount_;
    }
    return copy;
}

void GameObject::RemapSubtree(const CloneMap& map) {
    for (const auto& c : components_) c->RemapRefs(map);
    for (const auto& ch : children_) ch->RemapSubtree(map);  // children left for later have none yet
}

namespace {
struct OpenedArena {  // a clone's own use of its arena, given back however it ends
    CloneArena* arena;
    explicit OpenedArena(uint32_t& bytes) : arena(CloneArena::Open(bytes)), bytes_(bytes) {}
    ~OpenedArena() {
        bytes_ = static_cast<uint32_t>(std::min<std::size_t>(arena->Used(), UINT32_MAX));  // for the next copy
        arena->Finish();
    }
    uint32_t& bytes_;
};
}  // namespace

void CloneMap::Sort() {
    std::sort(map_.begin(), map_.end(),
              [](const auto& a, const auto& b) { return std::less<const GameObject*>()(a.first, b.first); });
}

std::shared_ptr<GameObject> GameObject::CopyForClone(bool later) const {
    OpenedArena opened(copyBytes_);
    CloneMap map;
    auto copy = CopySubtree(map, *opened.arena, later);
    map.Sort();
    copy->name_ = name_ + "(Clone)";
    copy->RemapSubtree(map);
    return copy;
}

void GameObject::CopyChildrenNow() {
    const std::shared_ptr<const GameObject> from = std::move(childrenFrom_);
    childrenFrom_.reset();
    const uint32_t taken = std::exchange(takenMask_, 0);
    if (destroyed_) return;  // nothing below a destroyed object can be reached
    OpenedArena opened(from->laterBytes_);
    CloneMap map;
    const auto& kids = from->Kids();
    // Children copied alone wait aside and join the rest in the place of the template
    // child each is the copy of.
    std::array<std::shared_ptr<GameObject>, 32> alone;  // TakeLater keeps them to 32
    uint32_t waiting = 0, held = 0;
    size_t built = children_.size();
    if (taken) {
        built = 0;
        for (auto& ch : children_)
            if (ch->takenAt_ == 0) ++built;
    }
    // The longer list goes in the late copy's arena with the children it adds.
    ChildList all{PieceAllocator<std::shared_ptr<GameObject>>(opened.arena)};
    all.reserve(built + kids.size() - std::min<size_t>(laterFrom_, kids.size()));
    for (auto& ch : children_) {
        if (ch->takenAt_ == 0)
            all.push_back(std::move(ch));
        else {
            waiting |= 1u << held;
            alone[held++] = std::move(ch);
        }
    }
    children_ = std::move(all);
    for (size_t i = laterFrom_; i < kids.size(); ++i) {
        const GameObject& ch = *kids[i];
        uint32_t slot = 32;
        for (uint32_t m = waiting; m != 0 && slot == 32; m &= m - 1)
            if (alone[std::countr_zero(m)]->takenFrom_.get() == &ch) slot = static_cast<uint32_t>(std::countr_zero(m));
        if (slot < 32) {  // remapped to like any other copy
            waiting &= ~(1u << slot);
            map.map_.emplace_back(&ch, alone[slot].get());
            children_.push_back(std::move(alone[slot]));
            continue;
        }
        if (!Copied(ch, ch.pendingDestroy_)) continue;
        auto cc = ch.CopySubtree(map, *opened.arena, true);
        cc->parent_ = this;
        children_.push_back(std::move(cc));
    }
    map.Sort();
    // Those copied alone are leaves without components, entered already.
    auto fresh = [](const GameObject& ch) { return ch.takenAt_ == 0; };
    for (size_t i = built; i < children_.size(); ++i)
        if (fresh(*children_[i])) children_[i]->RemapSubtree(map);
    if (inScene_) {
        // Switched off (or below a switched-off object), so entering the scene only
        // registers them: no callback runs between, and they take the numbers kept for
        // them when this object entered the scene (fresh ones if it is entering it now).
        Engine& engine = Engine::Current();
        const uint64_t next = engine.reservedNext_, end = engine.reservedEnd_;
        engine.reservedNext_ = firstSeq_;
        engine.reservedEnd_ = firstSeq_ ? firstSeq_ + laterComponents_ : 0;
        for (size_t i = built; i < children_.size(); ++i)
            if (fresh(*children_[i])) children_[i]->EnterScene();
        engine.reservedNext_ = next;
        engine.reservedEnd_ = end;
    }
    // A leaf whose template child is gone by now stays, as it would in a whole copy.
    for (; waiting != 0; waiting &= waiting - 1) children_.push_back(std::move(alone[std::countr_zero(waiting)]));
    for (size_t i = built; i < children_.size(); ++i) {
        children_[i]->takenAt_ = 0;
        children_[i]->takenFrom_.reset();
    }
}

bool GameObject::Taken(size_t i) const {
    if (takenMask_ == 0) return false;
    const GameObject* from = childrenFrom_->children_[i].get();
    for (const auto& c : children_)
        if (c->takenAt_ != 0 && c->takenFrom_.get() == from) return true;
    return false;
}

GameObject* GameObject::TakeLater(size_t i) {
    const GameObject& ch = *childrenFrom_->Kids()[i];
    const size_t at = i - laterFrom_;
    if (at >= 32 || !ch.components_.empty() || !ch.children_.empty() || ch.copyChildrenOnUse_) return nullptr;
    if (std::count_if(children_.begin(), children_.end(), [](const auto& c) { return c->takenAt_ != 0; }) >= 32)
        return nullptr;
    std::shared_ptr<GameObject> copy;
    {
        OpenedArena opened(ch.copyBytes_);
        CloneMap map;
        copy = ch.CopySubtree(map, *opened.arena, true);
    }
    GameObject* raw = copy.get();
    raw->parent_ = this;
    raw->takenAt_ = static_cast<uint8_t>(at + 1);
    raw->takenFrom_ = childrenFrom_->children_[i];
    takenMask_ |= 1u << at;
    // In place order among those copied alone, after the ones built with the copy.
    auto pos = children_.end();
    while (pos != children_.begin() && (*(pos - 1))->takenAt_ > raw->takenAt_) --pos;
    children_.insert(pos, std::move(copy));
    if (inScene_) raw->EnterScene();
    return raw;
}

bool GameObject::LaterMayBeLive() const {
    if (!childrenFrom_) return false;
    const auto& kids = childrenFrom_->Kids();
    for (size_t i = laterFrom_; i < kids.size(); ++i)
        if (kids[i]->active_) return true;
    return false;
}

GameObject* GameObject::NamedChild(std::string_view name, bool liveOnly) const {
    for (const auto& c : children_)
        if (c->name_ == name && !(liveOnly && c->destroyed_)) return c.get();
    if (!childrenFrom_) return nullptr;
    // Children left for later are copied only when one of them is the one asked for.
    const auto& kids = childrenFrom_->Kids();
    size_t at = kids.size();
    for (size_t i = laterFrom_; i < kids.size() && at == kids.size(); ++i)
        if (kids[i]->name_ == name && !Taken(i) && Copied(*kids[i], kids[i]->pendingDestroy_)) at = i;
    if (at == kids.size()) return nullptr;
    if (GameObject* alone = const_cast<GameObject*>(this)->TakeLater(at)) return alone;
    const_cast<GameObject*>(this)->CopyChildrenNow();
    // None of those here before matched: the first match is the fresh copy.
    for (const auto& c : children_)
        if (c->name_ == name && !(liveOnly && c->destroyed_)) return c.get();
    return nullptr;
}

GameObject* GameObject::Clone(const GameObject& templ, GameObject* parent) {
    return Place(templ.CopyForClone(true), parent);
}

GameObject* GameObject::Clone(const GameObject& templ, Vec3 position, Quat rotation, GameObject* parent) {
    // Pose first, then enter the scene, so OnCreate already sees the final place.
    auto copy = templ.CopyForClone(true);
    // The pose is set relative to the future parent before the copy joins it.
    copy->parent_ = parent;
    copy->SetPosition(position);
    copy->SetRotation(rotation);
    copy->parent_ = nullptr;
    return Place(std::move(copy), parent);
}

CloneMap::Pairs& CloneMap::Spare() {
    thread_local Pairs spare;
    return spare;
}

// A map made while another is in use (a component's copy that clones) finds no room
// and makes its own; the larger one is kept.
CloneMap::CloneMap() { map_.swap(Spare()); }

CloneMap::~CloneMap() {
    Pairs& spare = Spare();
    if (map_.capacity() > spare.capacity()) {
        map_.clear();
        spare.swap(map_);
    }
}

GameObject* CloneMap::Find(const GameObject* original) const {
    auto it = std::lower_bound(map_.begin(), map_.end(), original,
                               [](const auto& e, const GameObject* o) { return std::less<const GameObject*>()(e.first, o); });
    return it == map_.end() || it->first != original ? nullptr : it->second;
}

void CloneMap::Remap(Ref<GameObject>& r) const {
    if (GameObject* o = r.Get())
        if (GameObject* c = Find(o)) r = Ref<GameObject>(c);
}

}  // namespace tints

