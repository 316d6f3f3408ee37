#include "platform/ObjectPool.h"

#include <algorithm>
#include <string_view>

#include "platform/Engine.h"

namespace tints {

ObjectPool::~ObjectPool() {
    // Copies still out in the scene are destroyed like any clone from now on.
    for (const auto& copy : all_)
        if (copy->pool_ == this) copy->pool_ = nullptr;
}

void ObjectPool::Use(const GameObject& templ) {
    if (templ_.Get() == &templ) return;
    for (const auto& copy : all_)
        if (copy->pool_ == this) copy->pool_ = nullptr;
    all_.clear();
    waiting_.clear();
    templ_ = Ref<GameObject>(const_cast<GameObject*>(&templ));
}

void ObjectPool::Fill(const GameObject& templ, int count, GameObject* parent) {
    Use(templ);
    // Copies destroyed with their parent are gone; only the pool still holds them.
    std::erase_if(all_, [this](const std::shared_ptr<GameObject>& c) {
        if (!c->destroyed_ || c->pool_ != this) return c->pool_ != this;
        for (const auto& w : waiting_)
            if (w == c) return false;
        return true;
    });
    while (Waiting() < count) {
        std::shared_ptr<GameObject> copy = templ.CopyForClone(false);
        copy->pool_ = this;
        Reset(*copy, templ);  // lets components make room for their runtime state now
        all_.push_back(copy);
        waiting_.push_back(std::move(copy));
    }
    waiting_.reserve(all_.size());
    if (parent) parent->children_.reserve(parent->children_.size() + all_.size());
}

GameObject* ObjectPool::Take(const GameObject& templ, GameObject* parent) {
    Use(templ);
    return GameObject::Place(Next(), parent);
}

GameObject* ObjectPool::Take(const GameObject& templ, Vec3 position, Quat rotation, GameObject* parent) {
    Use(templ);
    std::shared_ptr<GameObject> copy = Next();
    // As Clone does: the pose relative to the future parent, before the copy joins it.
    copy->parent_ = parent;
    copy->SetPosition(position);
    copy->SetRotation(rotation);
    copy->parent_ = nullptr;
    return GameObject::Place(std::move(copy), parent);
}

std::shared_ptr<GameObject> ObjectPool::Next() {
    const GameObject* templ = templ_.Get();
    if (waiting_.empty()) {
        std::shared_ptr<GameObject> copy = templ->CopyForClone(false);
        if (once_) return copy;
        copy->pool_ = this;
        all_.push_back(copy);
        return copy;
    }
    std::shared_ptr<GameObject> copy = std::move(waiting_.back());
    waiting_.pop_back();
    if (once_) {
        copy->pool_ = nullptr;
        std::erase(all_, copy);
    }
    Reset(*copy, *templ);
    // Its own name first: a fresh clone is "<name>(Clone)".
    static constexpr std::string_view kCloneSuffix = "(Clone)";
    if (copy->name_.size() != templ->name_.size() + kCloneSuffix.size() ||
        copy->name_.compare(0, templ->name_.size(), templ->name_) != 0) {
        copy->name_.assign(templ->name_);
        copy->name_.append(kCloneSuffix);
    }
    return copy;
}

void ObjectPool::Reset(GameObject& copy, const GameObject& templ) {
    copy.active_ = templ.active_;
    copy.layer_ = templ.layer_;
    copy.marks_ = templ.marks_;
    copy.localPos_ = templ.localPos_;
    copy.localRot_ = templ.localRot_;
    copy.localScale_ = templ.localScale_;
    copy.worldDirty_ = true;
    copy.destroyed_ = false;
    for (size_t i = 0; i < copy.components_.size(); ++i) {
        Component& c = *copy.components_[i];
        const Component& original = *templ.components_[i];
        c.destroyed_ = false;
        c.enabled_ = original.enabled_;
        c.Restore(original);
    }
    for (size_t i = 0; i < copy.children_.size(); ++i) {
        GameObject& ch = *copy.children_[i];
        const GameObject& t = *templ.children_[i];
        if (ch.name_ != t.name_) ch.name_ = t.name_;  // renamed by the game
        Reset(ch, t);
    }
}

bool ObjectPool::Matches(const GameObject& copy, const GameObject& templ) {
    if (copy.components_.size() != templ.components_.size() || copy.children_.size() != templ.children_.size())
        return false;
    for (size_t i = 0; i < copy.children_.size(); ++i)
        if (!Matches(*copy.children_[i], *templ.children_[i])) return false;
    return true;
}

void ObjectPool::GiveBack(std::shared_ptr<GameObject> copy) {
    ++returns_;
    GameObject* templ = templ_.Get();
    if (!templ || !Matches(*copy, *templ)) {
        // Changed beyond what a take puts back (a child destroyed or added): let it go.
        copy->pool_ = nullptr;
        return;
    }
    waiting_.push_back(std::move(copy));
}

}  // namespace tints

