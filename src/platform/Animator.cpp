#include "platform/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/Time.h"

namespace tints {

AnimState* AnimatorController::Find(std::string_view n) {
    for (AnimState& s : states)
        if (s.name == n) return &s;
    return nullptr;
}
const AnimState* AnimatorController::Find(std::string_view n) const {
    for (const AnimState& s : states)
        if (s.name == n) return &s;
    return nullptr;
}
AnimState& AnimatorController::Add(AnimState s) {
    states.push_back(std::move(s));
    return states.back();
}

Animator::Animator(const Animator& o, CloneArena& arena) : Animator(o) {
    decltype(layers_) layers{PieceAllocator<Layer>(&arena)};
    layers.reserve(std::max(o.layers_.size(), LayersToMake()));
    layers.assign(o.layers_.begin(), o.layers_.end());
    layers_ = std::move(layers);
}

size_t Animator::LayersToMake() const {
    return static_cast<size_t>(controller ? std::max(1, controller->layerCount) : 1);
}

void Animator::Restore(const Component& original) {
    const auto& o = static_cast<const Animator&>(original);
    controller = o.controller;
    speed = o.speed;
    defaultState_ = o.defaultState_;
    layers_ = o.layers_;
    bools_ = o.bools_;
    floats_ = o.floats_;
    enterCount_ = o.enterCount_;
    sleptFrame_ = sleptUntil_ = -1;  // the clock starts over with the states
    // Room for the layers OnCreate sets up, made while the copy waits in its pool.
    layers_.reserve(LayersToMake());
}

void Animator::OnCreate() {
    if (layers_.empty()) layers_.resize(LayersToMake());
    if (!defaultState_.empty() && layers_[0].state.empty()) Play(defaultState_);
}

Animator::Layer& Animator::LayerAt(int i) {
    if (i < 0) i = 0;
    if (static_cast<size_t>(i) >= layers_.size()) layers_.resize(static_cast<size_t>(i) + 1);
    return layers_[static_cast<size_t>(i)];
}

void Animator::SetBool(std::string_view n, bool v) {
    for (auto& p : bools_)
        if (p.name == n) {
            p.value = v;
            return;
        }
    bools_.push_back({std::string(n), v});
}
bool Animator::GetBool(std::string_view n) const {
    for (const auto& p : bools_)
        if (p.name == n) return p.value;
    return false;
}
void Animator::SetFloat(std::string_view n, float v) {
    for (auto& p : floats_)
        if (p.name == n) {
            p.value = v;
            return;
        }
    floats_.push_back({std::string(n), v});
}
float Animator::GetFloat(std::string_view n) const {
    for (const auto& p : floats_)
        if (p.name == n) return p.value;
    return 0.0f;
}

void Animator::Enter(int layer, const AnimState& s, float time, float fadeDuration) {
    // The entered layer's clock starts again: only a pose still to catch up needs the
    // time it slept to (a coin collected at the end of a long track slept all along).
    Rouse(poseBehind_ ? -1 : layer);
    if (poseBehind_) CatchUpPose();
    Layer& l = LayerAt(layer);
    l.state = s.name;
    l.found = &s;  // s lives in controller->states (every caller found it there)
    l.foundIn = controller.get();
    l.foundList = controller ? controller->states.data() : nullptr;
    l.foundCount = controller ? controller->states.size() : 0;
    l.time = time;
    l.endPosed = false;
    l.fadeDuration = fadeDuration;
    l.fade = fadeDuration > 0 ? 0.0f : 1.0f;
    ++enterCount_;
    // Hooks may play other states (which changes the layer, not the controller's
    // lists): walk by index, holding each hook, and copy nothing.
    for (size_t i = 0; i < s.hooks.size(); ++i) {
        std::shared_ptr<StateHook> h = s.hooks[i];
        if (h) h->OnStateEnter(*this);
    }
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
    if (!controller) return;
    const AnimState* s = controller->Find(state);
    if (!s) return;
    Enter(layer, *s, normalizedTime * s->length, 0);
}

void Animator::CrossFade(std::string_view state, float duration, int layer, bool normalized) {
    if (!controller) return;
    const AnimState* s = controller->Find(state);
    if (!s) return;
    Enter(layer, *s, 0, normalized ? duration * s->length : duration);
}

void Animator::SetLayerWeight(int layer, float w) {
    Rouse();
    LayerAt(layer).weight = Clamp01(w);
}
float Animator::GetLayerWeight(int layer) const {
    if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return layer == 0 ? 1.0f : 0.0f;
    return layers_[static_cast<size_t>(layer)].weight;
}

const std::string& Animator::CurrentState(int layer) const {
    static const std::string none;
    if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return none;
    return layers_[static_cast<size_t>(layer)].state;
}

float Animator::StateTime(int layer) {
    Rouse();
    if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return 0;
    return layers_[static_cast<size_t>(layer)].time;
}

const AnimState* Animator::StateOf(Layer& l) const {
    const AnimatorController* c = controller.get();
    // Only Enter changes `state`, and it records what it found.
    if (l.foundIn != c || l.foundList != c->states.data() || l.foundCount != c->states.size() || !l.found) {
        l.found = c->Find(l.state);
        l.foundIn = c;
        l.foundList = c->states.data();
        l.foundCount = c->states.size();
    }
    return l.found;
}

bool Animator::Unseen() const {
    const Camera* cam = Camera::Main();
    if (!cam) return false;
    // Depth only: cheap (the view matrix is kept with the camera's pose), and it
    // already drops all of a track but the stretch ahead. The margin covers the
    // object's own size.
    constexpr float kMargin = 10;
    const float depth = cam->ViewMatrix().MultiplyPoint(Object().Position()).z;
    return depth < cam->nearClip - kMargin || depth > cam->farClip + kMargin;
}

void Animator::Rouse(int skipLayer) {
    if (sleptFrame_ < 0) return;
    Engine& e = Engine::Current();
    e.WakeUp(this);
    CatchUpTime(e.LateUpdatedFrame(this), skipLayer);
}

void Animator::OnDisable() {
    // Dormant, it would not have run: the clock stops where it stood when switched off.
    // It catches up when next asked, not now: a track torn down after a long run holds
    // thousands of animators that slept for most of it, and few are ever asked again.
    if (sleptFrame_ >= 0 && sleptUntil_ < 0) sleptUntil_ = Engine::Current().LateUpdatedFrame(this);
}

void Animator::CatchUpTime(int64_t throughFrame, int skipLayer) {
    // The frames it slept through, each added as LateUpdate would have added it.
    const Engine& e = Engine::Current();
    const int64_t end = sleptUntil_ >= 0 ? std::min(throughFrame, sleptUntil_) : throughFrame;
    for (size_t li = 0; li < layers_.size(); ++li) {
        Layer& l = layers_[li];
        if (l.state.empty() || static_cast<int>(li) == skipLayer) continue;
        const AnimState* s = StateOf(l);
        if (!s) continue;
        float t = l.time;
        for (int64_t f = sleptFrame_ + 1; f <= end; ++f) {
            if (!e.HasLateDelta(f)) continue;  // beyond the kept history: that span is lost
            const float dt = e.LateDelta(f) * speed;
            t += dt * s->speed;
        }
        l.time = t;
    }
    sleptFrame_ = -1;
    sleptUntil_ = -1;
}

void Animator::SleepIfFar() {
    Camera* cam = Camera::Main();
    if (!cam) return;
    // Unseen from anywhere within this distance along z of where it is now, whatever
    // way the camera turns: farther than the far plane in the view's widest direction.
    struct Reach {
        float fov = -1, aspect = -1, farClip = -1, reach = 0;
    };
    static Reach r;  // the same camera asks the same, frame after frame
    const float aspect = cam->Aspect();
    if (r.fov != cam->fieldOfView || r.aspect != aspect || r.farClip != cam->farClip) {
        const float tanV = std::tan(cam->FieldOfViewAt(aspect) * kDeg2Rad * 0.5f);
        const float tanH = tanV * aspect;
        r = {cam->fieldOfView, aspect, cam->farClip, (cam->farClip + 10) * std::sqrt(1 + tanV * tanV + tanH * tanH)};
    }
    const float z = Object().Position().z;
    const float camZ = cam->Object().Position().z;
    if (camZ >= z - r.reach && camZ <= z + r.reach) return;
    Engine& e = Engine::Current();
    if (e.SleepUntilNear(this, cam->Object(), z - r.reach, z + r.reach)) sleptFrame_ = e.time.frameCount;
}

void Animator::CatchUpPose() {
    poseBehind_ = false;
    for (Layer& l : layers_) {
        if (!l.poseBehind) continue;
        l.poseBehind = false;
        const AnimState* s = StateOf(l);
        if (!s || !s->sample) continue;
        const float len = s->length > 0 ? s->length : 1;
        s->sample(Object(), s->loop ? Repeat(l.time, len) : std::min(l.time, len), l.fade * l.weight);
    }
}

void Animator::LateUpdate() {
    if (!controller) return;
    if (sleptFrame_ >= 0) CatchUpTime(Time::FrameCount() - 1);  // woken by the camera
    // Where nothing draws, a pose only the picture reads has no reader at all: such an
    // animator keeps its clock and states but never poses.
    const bool unposed = culling != Culling::AlwaysAnimate && !Engine::Current().sceneDrawn;
    const bool culled = unposed || (culling == Culling::CullUpdateTransforms && Unseen());
    // Settled: until a state changes or the camera comes near, the frames only add to
    // the clock, which a woken animator catches up.
    bool settled = true;
    bool idle = true;  // nothing but the clock moves: it may sleep until asked
    float dt = Time::DeltaTime() * speed;
    for (size_t li = 0; li < layers_.size(); ++li) {
        if (layers_[li].state.empty()) continue;
        Layer& l = layers_[li];
        const AnimState* s = StateOf(l);
        if (!s) continue;
        l.time += dt * s->speed;
        if (l.fadeDuration > 0) l.fade = Clamp01(l.fade + dt / l.fadeDuration);
        bool ended = !s->loop && l.time >= s->length;
        for (const AnimTransition& t : s->transitions) {
            if (t.atEnd && !(l.time >= s->length)) continue;
            if (t.when && !t.when(*this)) continue;
            if (const AnimState* next = controller->Find(t.to)) {
                Enter(static_cast<int>(li), *next, 0, t.duration);
                s = next;
                break;
            }
        }
        Layer& cur = layers_[li];
        // Culled, a settled loop with nowhere to go poses from its time alone, and a
        // finished clip with nowhere to go holds its last pose: the pose can wait until
        // it is seen or the state changes.
        const bool held = s->transitions.empty() && cur.fade >= 1 && cur.weight >= 1 &&
                          (s->loop || cur.time >= s->length);
        const bool posed = held && !s->loop && s->holdsEndPose && cur.endPosed;  // for good
        settled = settled && held && (culled || !s->sample || posed);
        idle = idle && s->transitions.empty() && cur.fade >= 1 && (unposed || !s->sample || posed);
        if (unposed || posed) continue;
        if (culled && s->sample && held) {
            cur.poseBehind = poseBehind_ = true;
            continue;
        }
        cur.poseBehind = false;
        if (s->sample) {
            float len = s->length > 0 ? s->length : 1;
            float ct = s->loop ? Repeat(cur.time, len)
                               : (ended && s->name == cur.state ? len : std::min(cur.time, len));
            s->sample(Object(), ct, cur.fade * cur.weight);
            cur.endPosed = held && !s->loop;
        }
    }
    if (idle) {
        // Nothing to do but keep time until a call changes or reads the state; the clock
        // catches up then.
        Engine& e = Engine::Current();
        if (e.SleepUntilWoken(this)) sleptFrame_ = e.time.frameCount;
        return;
    }
    if (settled) SleepIfFar();
}

}  // namespace tints
