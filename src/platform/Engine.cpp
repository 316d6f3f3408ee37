#include "platform/Engine.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/Log.h"

namespace tints {

namespace {
Engine* g_current = nullptr;
}

Engine::Engine() {
    assert(!g_current && "only one Engine may exist at a time");
    g_current = this;
    time.fixedDeltaTime = kDefaultFixedStep;
    components_.reserve(1024);
    routines_.reserve(64);
    delayed_.reserve(64);
    pendingDestroy_.reserve(64);
}

Engine::~Engine() {
    Clear();
    g_current = nullptr;
}

Engine& Engine::Current() {
    assert(g_current && "no Engine exists: create one first (tests: a local Engine)");
    return *g_current;
}

bool Engine::Exists() { return g_current != nullptr; }

// ---------------------------------------------------------------- frame

void Engine::Frame(float frameSeconds) {
    if (!(frameSeconds >= 0.0f) || !std::isfinite(frameSeconds)) frameSeconds = 0.0f;
    RunPostedTasks();

    time.unscaledDeltaTime = frameSeconds;
    time.unscaledTime += frameSeconds;
    float scaled = frameSeconds * time.timeScale;
    time.deltaTime = scaled;
    time.time += scaled;
    time.frameCount += 1;

    RunFirstFrames();
    accumulator_ += scaled;
    RunPhysicsSteps();
    time.deltaTime = scaled;

    RunPass([](Component* c) { c->Update(); });
    RunRoutines();
    RunDelayedCalls();
    const size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c && c->live_ && c->started_) c->LateUpdate();
    }
    FlushDestroyed();
    CompactRegistry();
    input.EndFrame();
}

template <class Call>
void Engine::RunPass(Call call) {
    // Components registered during the pass wait for the next one.
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (!c || !c->live_) continue;
        if (!c->started_) {  // created during this frame's physics steps
            c->started_ = true;
            c->OnFirstFrame();
            if (!c->live_) continue;
        }
        call(c);
    }
}

void Engine::RunFirstFrames() {
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c && c->live_ && !c->started_) {
            c->started_ = true;
            c->OnFirstFrame();
        }
    }
}

void Engine::RunPhysicsSteps() {
    const double step = time.fixedDeltaTime;
    int steps = 0;
    // The small slack keeps frame times that are whole multiples of the step (1/30
    // against 1/60) from losing a step to rounding.
    while (accumulator_ + 1e-9 >= step && steps < kMaxStepsPerFrame) {
        time.inFixedStep = true;
        time.deltaTime = static_cast<float>(step);
        RunPass([](Component* c) { c->FixedUpdate(); });
        time.inFixedStep = false;
        accumulator_ -= step;
        ++steps;
        // A step that paused the game (a tutorial prompt) ends the frame's steps:
        // the ones already owed would otherwise run in a paused world.
        if (time.timeScale <= 0) {
            accumulator_ = 0;
            break;
        }
    }
    if (steps == kMaxStepsPerFrame && accumulator_ >= step) accumulator_ = std::fmod(accumulator_, step);
    if (accumulator_ < 0) accumulator_ = 0;
}

// ---------------------------------------------------------------- registry

void Engine::RegisterComponent(Component* c) {
    if (c->registered_) return;
    c->registered_ = true;
    c->regIndex_ = components_.size();
    components_.push_back(c);
}

void Engine::UnregisterComponent(Component* c) {
    if (!c->registered_) return;
    c->registered_ = false;
    if (c->regIndex_ < components_.size() && components_[c->regIndex_] == c) components_[c->regIndex_] = nullptr;
    registryDirty_ = true;
}

void Engine::CompactRegistry() {
    if (!registryDirty_) return;
    registryDirty_ = false;
    size_t w = 0;
    for (size_t r = 0; r < components_.size(); ++r) {
        if (!components_[r]) continue;
        components_[r]->regIndex_ = w;
        components_[w++] = components_[r];
    }
    components_.resize(w);
}

void Engine::AddRoot(std::shared_ptr<GameObject> obj) { roots_.push_back(std::move(obj)); }

void Engine::RemoveRoot(GameObject* obj) {
    for (auto* list : {&roots_, &persistent_}) {
        auto it = std::find_if(list->begin(), list->end(), [obj](const auto& p) { return p.get() == obj; });
        if (it != list->end()) {
            list->erase(it);
            return;
        }
    }
}

void Engine::AddTemplate(std::shared_ptr<GameObject> obj) { templates_.push_back(std::move(obj)); }

void Engine::AddCollider(Collider* c) {
    if (std::find(colliders_.begin(), colliders_.end(), c) == colliders_.end()) colliders_.push_back(c);
}
void Engine::RemoveCollider(Collider* c) {
    colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), c), colliders_.end());
}
void Engine::AddCamera(Camera* c) {
    if (std::find(cameras_.begin(), cameras_.end(), c) == cameras_.end()) cameras_.push_back(c);
}
void Engine::RemoveCamera(Camera* c) { cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), c), cameras_.end()); }
Camera* Engine::MainCamera() const { return cameras_.empty() ? nullptr : cameras_.front(); }

// ---------------------------------------------------------------- destruction

void Engine::RequestDestroy(GameObject* obj) {
    if (obj->pendingDestroy_ || obj->destroyed_) return;
    obj->pendingDestroy_ = true;
    pendingDestroy_.push_back(obj->shared_from_this());
}

void Engine::DestroyNow(GameObject* obj) {
    if (obj->destroyed_) return;
    std::shared_ptr<GameObject> keep = obj->shared_from_this();
    struct Disable {
        void operator()(GameObject& o) {
            for (size_t i = 0; i < o.components_.size(); ++i) {
                Component* c = o.components_[i].get();
                if (c->live_) {
                    c->live_ = false;
                    c->OnDisable();
                }
            }
            for (size_t i = 0; i < o.children_.size(); ++i) (*this)(*o.children_[i]);
        }
    };
    Disable{}(*obj);
    struct Walk {
        Engine& e;
        void operator()(GameObject& o) {
            for (size_t i = 0; i < o.components_.size(); ++i) {
                Component* c = o.components_[i].get();
                if (c->destroyed_) continue;
                e.StopRoutinesOf(c);
                e.CancelInvoke(c, {}, true);
                if (c->created_) c->OnDestroy();
                c->destroyed_ = true;
                e.UnregisterComponent(c);
            }
            for (size_t i = 0; i < o.children_.size(); ++i) (*this)(*o.children_[i]);
            o.destroyed_ = true;
        }
    };
    Walk{*this}(*obj);
    obj->DetachFromParent();
    if (!obj->inScene_) {
        auto it = std::find_if(templates_.begin(), templates_.end(), [obj](const auto& p) { return p.get() == obj; });
        if (it != templates_.end()) templates_.erase(it);
    }
}

void Engine::FlushDestroyed() {
    // OnDestroy may ask for more destruction; those go in the same flush.
    // A parent destroyed earlier in this flush took its children with it; the
    // shared pointers keep those readable until the list is cleared.
    for (size_t i = 0; i < pendingDestroy_.size(); ++i) {
        GameObject* o = pendingDestroy_[i].get();
        if (!o->destroyed_) DestroyNow(o);
    }
    pendingDestroy_.clear();
    if (!pendingScene_.empty()) {
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        BuildScene(name);
    }
}

// ---------------------------------------------------------------- scenes

void Engine::RegisterScene(std::string name, SceneBuilder builder) { scenes_[std::move(name)] = std::move(builder); }

bool Engine::LoadScene(const std::string& name) {
    if (!scenes_.count(name)) {
        Log::Error("LoadScene: no scene named " + name);
        return false;
    }
    pendingScene_ = name;
    return true;
}

bool Engine::LoadSceneNow(const std::string& name) {
    if (!scenes_.count(name)) {
        Log::Error("LoadScene: no scene named " + name);
        return false;
    }
    BuildScene(name);
    return true;
}

void Engine::BuildScene(const std::string& name) {
    while (!roots_.empty()) {
        std::shared_ptr<GameObject> r = roots_.back();
        if (r->destroyed_)
            roots_.pop_back();
        else
            DestroyNow(r.get());
    }
    templates_.clear();
    sceneName_ = name;
    SceneBuilder builder = scenes_[name];  // a copy: the builder may register scenes
    builder(*this);
}

void Engine::KeepAcrossLoads(GameObject* obj) {
    while (obj && obj->parent_) obj = obj->parent_;
    if (!obj) return;
    auto it = std::find_if(roots_.begin(), roots_.end(), [obj](const auto& p) { return p.get() == obj; });
    if (it == roots_.end()) return;
    persistent_.push_back(std::move(*it));
    roots_.erase(it);
}

namespace {
GameObject* FindIn(const std::vector<std::shared_ptr<GameObject>>& list, std::string_view name) {
    for (const auto& o : list) {
        if (!o->ActiveSelf() || o->IsDestroyed()) continue;
        if (o->Name() == name) return o.get();
        if (GameObject* f = FindIn(o->Children(), name)) return f;
    }
    return nullptr;
}
}  // namespace

GameObject* Engine::Find(std::string_view name) const {
    if (GameObject* f = FindIn(roots_, name)) return f;
    return FindIn(persistent_, name);
}

void Engine::Clear() {
    for (auto* list : {&roots_, &persistent_}) {
        while (!list->empty()) {
            std::shared_ptr<GameObject> r = list->back();
            if (r->destroyed_)
                list->pop_back();
            else
                DestroyNow(r.get());
        }
    }
    templates_.clear();
    pendingDestroy_.clear();
    for (RoutineSlot& s : routines_)
        if (s.h) s.h.destroy();
    routines_.clear();
    delayed_.clear();
    CompactRegistry();
}

// ---------------------------------------------------------------- posted tasks

void Engine::Post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(postedMutex_);
    posted_.push_back(std::move(fn));
}

void Engine::RunPostedTasks() {
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        if (posted_.empty()) return;
        postedRunning_.swap(posted_);
    }
    for (auto& fn : postedRunning_) fn();
    postedRunning_.clear();
}

// ---------------------------------------------------------------- routines

RoutineHandle Engine::StartRoutine(Component* owner, Routine r) {
    Routine::Handle h = r.Release();
    if (!h) return {};
    if (owner && (!owner->owner_ || !owner->owner_->ActiveInHierarchy() || owner->destroyed_)) {
        // Like the engine the game was written for: an inactive object runs no routine.
        h.destroy();
        return {};
    }
    RoutineSlot slot;
    slot.id = nextRoutineId_++;
    slot.owner = owner;
    slot.h = h;
    routines_.push_back(slot);
    uint64_t id = slot.id;
    ResumeRoutine(routines_.size() - 1);
    return RoutineHandle{id};
}

void Engine::ResumeRoutine(size_t index) {
    routines_[index].resuming = true;
    Routine::Handle h = routines_[index].h;
    h.promise().wait.kind = WaitKind::None;
    h.resume();
    // The vector may have grown while the routine ran; the index still holds.
    RoutineSlot& s = routines_[index];
    s.resuming = false;
    if (h.done() || s.stopRequested) FinishRoutine(index);
}

void Engine::FinishRoutine(size_t index) {
    RoutineSlot& s = routines_[index];
    if (s.h) s.h.destroy();
    s.h = {};
    s.owner = nullptr;
}

bool Engine::IsRoutineRunning(uint64_t id) const {
    if (id == 0) return false;
    for (const RoutineSlot& s : routines_)
        if (s.id == id) return s.h && !s.stopRequested;
    return false;
}

void Engine::StopRoutine(uint64_t id) {
    if (id == 0) return;
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineSlot& s = routines_[i];
        if (s.id != id || !s.h) continue;
        if (s.resuming)
            s.stopRequested = true;  // destroyed once it yields back to us
        else
            FinishRoutine(i);
        return;
    }
}

void Engine::StopRoutinesOf(const Component* owner) {
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineSlot& s = routines_[i];
        if (s.owner != owner || !s.h) continue;
        if (s.resuming)
            s.stopRequested = true;
        else
            FinishRoutine(i);
    }
}

int Engine::RunningRoutineCount() const {
    int n = 0;
    for (const RoutineSlot& s : routines_)
        if (s.h && !s.stopRequested) ++n;
    return n;
}

void Engine::RunRoutines() {
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineSlot& s = routines_[i];
        if (!s.h || s.stopRequested) continue;
        const WaitState& w = s.h.promise().wait;
        if (w.suspendedFrame >= time.frameCount) continue;
        bool due = false;
        switch (w.kind) {
            case WaitKind::NextFrame: due = true; break;
            case WaitKind::Seconds: due = time.time + 1e-9 >= w.wakeTime; break;
            case WaitKind::Until: due = w.until(); break;
            case WaitKind::None: due = true; break;
        }
        if (due) ResumeRoutine(i);
    }
    // Drop finished slots; none is resuming at this point.
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineSlot& s) { return !s.h; }),
                    routines_.end());
}

int64_t CurrentFrameForRoutines() { return Engine::Current().time.frameCount; }
double CurrentTimeForRoutines() { return Engine::Current().time.time; }

bool RoutineHandle::IsRunning() const { return Engine::Exists() && Engine::Current().IsRoutineRunning(id); }
void RoutineHandle::Stop() {
    if (Engine::Exists()) Engine::Current().StopRoutine(id);
}

// ---------------------------------------------------------------- delayed calls

void Engine::Invoke(Component* owner, std::string_view name, std::function<void()> fn, float delay) {
    DelayedCall d;
    d.owner = owner;
    d.name = std::string(name);
    d.due = time.time + std::max(0.0f, delay);
    d.fn = std::move(fn);
    delayed_.push_back(std::move(d));
}

void Engine::CancelInvoke(const Component* owner, std::string_view name, bool all) {
    for (DelayedCall& d : delayed_)
        if (d.owner == owner && (all || d.name == name)) d.cancelled = true;
}

bool Engine::IsInvoking(const Component* owner, std::string_view name) const {
    for (const DelayedCall& d : delayed_)
        if (!d.cancelled && d.owner == owner && d.name == name) return true;
    return false;
}

void Engine::RunDelayedCalls() {
    size_t n = delayed_.size();
    for (size_t i = 0; i < n; ++i) {
        if (delayed_[i].cancelled || time.time + 1e-9 < delayed_[i].due) continue;
        delayed_[i].cancelled = true;
        std::function<void()> fn = std::move(delayed_[i].fn);
        if (fn) fn();  // may push new calls: index access only from here on
    }
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(), [](const DelayedCall& d) { return d.cancelled; }),
                   delayed_.end());
}

// ---------------------------------------------------------------- components

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (!owner_ || !owner_->InScene() || !owner_->ActiveInHierarchy() || destroyed_) return;
    if (on) {
        if (!created_) {
            created_ = true;
            OnCreate();
        }
        if (!live_) {
            live_ = true;
            OnEnable();
        }
    } else if (live_) {
        live_ = false;
        OnDisable();
    }
}

bool Component::IsActiveAndEnabled() const { return live_; }

RoutineHandle Component::StartRoutine(Routine r) { return Engine::Current().StartRoutine(this, std::move(r)); }
void Component::StopAllRoutines() { Engine::Current().StopRoutinesOf(this); }
void Component::Invoke(std::string_view name, std::function<void()> fn, float delay) {
    Engine::Current().Invoke(this, name, std::move(fn), delay);
}
void Component::CancelInvoke(std::string_view name) { Engine::Current().CancelInvoke(this, name, false); }
void Component::CancelInvoke() { Engine::Current().CancelInvoke(this, {}, true); }
bool Component::IsInvoking(std::string_view name) const { return Engine::Current().IsInvoking(this, name); }

// ---------------------------------------------------------------- Time and Input

float Time::DeltaTime() { return Engine::Current().time.deltaTime; }
float Time::UnscaledDeltaTime() { return Engine::Current().time.unscaledDeltaTime; }
float Time::FixedDeltaTime() { return static_cast<float>(Engine::Current().time.fixedDeltaTime); }
float Time::GameTime() { return static_cast<float>(Engine::Current().time.time); }
double Time::GameTimeExact() { return Engine::Current().time.time; }
float Time::TimeScale() { return Engine::Current().time.timeScale; }
void Time::SetTimeScale(float s) { Engine::Current().time.timeScale = (s >= 0 && std::isfinite(s)) ? s : 0.0f; }
int64_t Time::FrameCount() { return Engine::Current().time.frameCount; }
int Time::TargetFrameRate() { return Engine::Current().time.targetFrameRate; }
void Time::SetTargetFrameRate(int fps) { Engine::Current().time.targetFrameRate = fps; }

int Input::TouchCount() { return Engine::Current().input.pointerHeld ? 1 : 0; }
bool Input::PointerDown() { return Engine::Current().input.pointerWentDown; }
bool Input::PointerUp() { return Engine::Current().input.pointerWentUp; }
bool Input::PointerHeld() { return Engine::Current().input.pointerHeld; }
Vec2 Input::PointerPosition() { return Engine::Current().input.pointer; }
bool Input::KeyDown(Key k) { return Engine::Current().input.keyWentDown[static_cast<int>(k)]; }
bool Input::KeyHeld(Key k) { return Engine::Current().input.keyHeld[static_cast<int>(k)]; }

void InputState::Press(Vec2 at) {
    pointer = at;
    if (!pointerHeld) pointerWentDown = true;
    pointerHeld = true;
}
void InputState::Release(Vec2 at) {
    pointer = at;
    if (pointerHeld) pointerWentUp = true;
    pointerHeld = false;
}
void InputState::PressKey(Key k) {
    int i = static_cast<int>(k);
    if (!keyHeld[i]) keyWentDown[i] = true;
    keyHeld[i] = true;
}
void InputState::ReleaseKey(Key k) { keyHeld[static_cast<int>(k)] = false; }
void InputState::EndFrame() {
    pointerWentDown = pointerWentUp = false;
    for (bool& k : keyWentDown) k = false;
}

}  // namespace tints
