#include "platform/Engine.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <iterator>

#include "platform/Log.h"
#include "platform/ObjectPool.h"

namespace tints {

namespace {
Engine* g_current = nullptr;
constexpr size_t kFreedPerFrame = 4096;
}  // namespace

Engine::Engine() {
    assert(!g_current && "only one Engine may exist at a time");
    g_current = this;
    time.fixedDeltaTime = kDefaultFixedStep;
    for (HookList& l : hooks_) l.items.reserve(512);
    pendingStart_.items.reserve(512);
    colliders_.reserve(1024);
    staleColliders_.reserve(1024);
    routines_.reserve(64);
    Routine::ReserveFrames(64);
    delayed_.reserve(64);
    pendingDestroy_.reserve(64);
    toFree_.reserve(1024);
    deltaHistory_.assign(static_cast<size_t>(kDeltaHistory), 0.0f);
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
    // What earlier frames destroyed: a few thousand objects a frame is a fraction of
    // a millisecond, and a 2,000-row track is gone within a few seconds of its reset.
    FreeDestroyed(kFreedPerFrame);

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

    RunPass(kUpdateList, Component::kHookUpdate, [](Component* c) { c->Update(); });
    RunRoutines();
    RunDelayedCalls();
    {
        if (focusMoved_) CheckFoci();
        deltaHistory_[static_cast<size_t>(time.frameCount & (kDeltaHistory - 1))] = time.deltaTime;
        lastDeltaFrame_ = time.frameCount;
        HookList& late = hooks_[kLateUpdateList];
        const uint64_t bound = nextSeq_;
        late.iterating = true;
        for (late.cursor = 0; late.cursor < late.items.size(); ++late.cursor) {
            const HookEntry e = late.items[late.cursor];
            if (e.seq >= bound) break;
            Component* c = e.c;
            if (!c || !c->live_ || !c->started_) continue;
            lateAtSeq_ = e.seq;
            c->LateUpdate();
            if ((c->noHooks_ & Component::kHookLateUpdate) && late.items[late.cursor].c == c) {
                late.items[late.cursor].c = nullptr;
                c->inHookLists_ &= static_cast<uint8_t>(~Component::kHookLateUpdate);
                late.dirty = true;
            }
            if (focusMoved_) CheckFoci();
        }
        late.iterating = false;
        lateAtSeq_ = 0;
        lateDoneFrame_ = time.frameCount;
    }
    FlushDestroyed();
    CompactHookLists();
    input.EndFrame();
}

template <class Call>
void Engine::RunPass(Hook hook, uint8_t bit, Call call) {
    // The components that have this hook, merged in registration order with the
    // ones still waiting for OnFirstFrame (created during this frame's physics
    // steps): those get it here, whether or not they have the hook. Components
    // registered during the pass wait for the next one.
    HookList& list = hooks_[hook];
    HookList& pending = pendingStart_;
    const uint64_t bound = nextSeq_;
    constexpr uint64_t kEnd = UINT64_MAX;
    if (focusMoved_) CheckFoci();
    list.iterating = pending.iterating = true;
    list.cursor = pending.cursor = 0;
    for (;;) {
        const uint64_t a = list.cursor < list.items.size() ? list.items[list.cursor].seq : kEnd;
        const uint64_t b = pending.cursor < pending.items.size() ? pending.items[pending.cursor].seq : kEnd;
        const uint64_t seq = std::min(a, b);
        if (seq >= bound) break;
        const bool hasHook = a == seq;
        Component* c = hasHook ? list.items[list.cursor].c : pending.items[pending.cursor].c;
        if (c && c->live_) {
            bool run = true;
            if (!c->started_) {
                c->started_ = true;
                pending.dirty = true;
                c->OnFirstFrame();
                run = c->live_;
            }
            if (run && hasHook) {
                call(c);
                if ((c->noHooks_ & bit) && list.items[list.cursor].c == c) {
                    list.items[list.cursor].c = nullptr;
                    c->inHookLists_ &= static_cast<uint8_t>(~bit);
                    list.dirty = true;
                }
            }
            // A sleeper the focus just reached joins this pass if its turn is still to come.
            if (focusMoved_) CheckFoci();
        }
        // Insertions made by the callbacks moved the cursors along with their entries.
        if (a == seq) ++list.cursor;
        if (b == seq) ++pending.cursor;
    }
    list.iterating = pending.iterating = false;
}

void Engine::RunFirstFrames() {
    HookList& pending = pendingStart_;
    const uint64_t bound = nextSeq_;
    pending.iterating = true;
    for (pending.cursor = 0; pending.cursor < pending.items.size(); ++pending.cursor) {
        const HookEntry e = pending.items[pending.cursor];
        if (e.seq >= bound) break;
        Component* c = e.c;
        if (c && c->live_ && !c->started_) {
            c->started_ = true;
            pending.dirty = true;
            c->OnFirstFrame();
        }
    }
    pending.iterating = false;
}

void Engine::RunPhysicsSteps() {
    const double step = time.fixedDeltaTime;
    int steps = 0;
    // The small slack keeps frame times that are whole multiples of the step (1/30
    // against 1/60) from losing a step to rounding.
    while (accumulator_ + 1e-9 >= step && steps < kMaxStepsPerFrame) {
        time.inFixedStep = true;
        time.deltaTime = static_cast<float>(step);
        RunPass(kFixedUpdateList, Component::kHookFixedUpdate, [](Component* c) { c->FixedUpdate(); });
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
    ++registeredCount_;
    // Past the kept numbers (a template changed since its clone), a fresh one.
    c->seq_ = reservedNext_ < reservedEnd_ ? reservedNext_++ : nextSeq_++;
}

uint64_t Engine::ReserveSeqs(uint32_t n) {
    if (reservedNext_ < reservedEnd_) {  // late children inside late children
        const uint64_t first = reservedNext_;
        reservedNext_ = std::min(reservedEnd_, reservedNext_ + n);
        return first;
    }
    const uint64_t first = nextSeq_;
    nextSeq_ += n;
    return first;
}

void Engine::UnregisterComponent(Component* c) {
    if (!c->registered_) return;
    c->registered_ = false;
    --registeredCount_;
    for (int h = 0; h < kHookListCount; ++h)
        if (c->inHookLists_ & (1u << h)) hooks_[h].Drop(c);
    c->inHookLists_ = 0;
    if (c->inPendingStart_) pendingStart_.Drop(c);
    c->inPendingStart_ = false;
    if (c->sleepSlot_ >= 0) ReleaseSleep(c);
}

void Engine::ComponentWentLive(Component* c) {
    if (!c->registered_) return;
    if (c->sleepSlot_ >= 0) ReleaseSleep(c);  // back with every hook it has
    if (const std::atomic<uint8_t>* type = c->TypeDefaultHooks())
        c->noHooks_ |= type->load(std::memory_order_relaxed);
    for (int h = 0; h < kHookListCount; ++h) {
        const auto bit = static_cast<uint8_t>(1u << h);
        if ((c->inHookLists_ & bit) || (c->noHooks_ & bit)) continue;
        hooks_[h].Insert(c);
        c->inHookLists_ |= bit;
    }
    if (!c->started_ && !c->inPendingStart_) {
        pendingStart_.Insert(c);
        c->inPendingStart_ = true;
    }
}

void Engine::ComponentWentDormant(Component* c) {
    // Its entries stay (skipped) until the end of the frame.
    for (int h = 0; h < kHookListCount; ++h)
        if (c->inHookLists_ & (1u << h)) hooks_[h].dirty = true;
    if (c->inPendingStart_) pendingStart_.dirty = true;
}

void Engine::HookList::Insert(Component* c) {
    // Nearly always the newest component, so nearly always at the end.
    auto it = items.end();
    if (!items.empty() && items.back().seq > c->seq_)
        it = std::lower_bound(items.begin(), items.end(), c->seq_,
                              [](const HookEntry& e, uint64_t s) { return e.seq < s; });
    const size_t at = static_cast<size_t>(it - items.begin());
    items.insert(it, HookEntry{c->seq_, c});
    if (iterating && at <= cursor) ++cursor;
}

void Engine::HookList::Drop(const Component* c) {
    auto it = std::lower_bound(items.begin(), items.end(), c->seq_,
                               [](const HookEntry& e, uint64_t s) { return e.seq < s; });
    if (it != items.end() && it->seq == c->seq_) it->c = nullptr;
    dirty = true;
}

// ---------------------------------------------------------------- sleepers

namespace {
// Heaps: `ahead` keeps the nearest start on top, `behind` the nearest end.
template <class E>
bool StartsLater(const E& a, const E& b) {
    return a.zlo > b.zlo;
}
template <class E>
bool EndsEarlier(const E& a, const E& b) {
    return a.zhi < b.zhi;
}
}  // namespace

bool Engine::SleepUntilNear(Component* c, GameObject& focus, float zlo, float zhi) {
    if (!CanSleep(c)) return false;
    if (focus.destroyed_ || !focus.inScene_ || !(zlo <= zhi)) return false;
    const float z = focus.Position().z;  // also leaves it clean, so its next move tells us
    if (!std::isfinite(z) || (z >= zlo && z <= zhi)) return false;
    SleepGroup* group = nullptr;
    for (SleepGroup& g : sleepGroups_)
        if (g.raw == &focus && g.focus) group = &g;
    if (!group) {
        sleepGroups_.push_back(SleepGroup{Ref<GameObject>(&focus), &focus, {}, {}});
        group = &sleepGroups_.back();
    }
    focus.sleepFocus_ = true;

    const uint32_t slot = PutToSleep(c, true);
    const SleepEntry e{zlo, zhi, slot, sleepSlots_[slot].gen};
    // Entries move between the two heaps as the focus goes: each has room for all, so
    // pieces waking and falling asleep again as the pair passes allocate nothing.
    const size_t entries = group->ahead.size() + group->behind.size() + 1;
    if (group->ahead.capacity() < entries) group->ahead.reserve(2 * entries);
    if (group->behind.capacity() < entries) group->behind.reserve(2 * entries);
    if (z < zlo) {
        group->ahead.push_back(e);
        std::push_heap(group->ahead.begin(), group->ahead.end(), StartsLater<SleepEntry>);
    } else {
        group->behind.push_back(e);
        std::push_heap(group->behind.begin(), group->behind.end(), EndsEarlier<SleepEntry>);
    }
    return true;
}

bool Engine::SleepUntilWoken(Component* c) {
    if (!CanSleep(c)) return false;
    PutToSleep(c, false);
    return true;
}

void Engine::MakeSleepRoom() {
    // Only a registered component sleeps, and each takes one slot: room for all of them.
    // (The pass lists undercount: a component of a type whose hooks are known empty sits in
    // none of them, and may still sleep.)
    const size_t could = std::max(sleepSlots_.size(), registeredCount_);
    if (sleepSlots_.capacity() < could) sleepSlots_.reserve(could);
    if (freeSleepSlots_.capacity() < could) freeSleepSlots_.reserve(could);
}

bool Engine::CanSleep(const Component* c) const {
    return c && c->registered_ && c->live_ && !c->destroyed_ && c->sleepSlot_ < 0;
}

uint32_t Engine::PutToSleep(Component* c, bool focused) {
    uint32_t slot;
    if (!freeSleepSlots_.empty()) {
        slot = freeSleepSlots_.back();
        freeSleepSlots_.pop_back();
    } else {
        slot = static_cast<uint32_t>(sleepSlots_.size());
        sleepSlots_.push_back({});
        // Room to free every slot: a wake-up allocates nothing.
        if (freeSleepSlots_.capacity() < sleepSlots_.capacity()) freeSleepSlots_.reserve(sleepSlots_.capacity());
    }
    sleepSlots_[slot].c = c;
    sleepSlots_[slot].focused = focused;
    c->sleepSlot_ = static_cast<int32_t>(slot);
    // Out of its passes; the entries go at the end of the frame, as a dormant one's do.
    c->sleptHooks_ = c->inHookLists_;
    for (int h = 0; h < kHookListCount; ++h)
        if (c->inHookLists_ & (1u << h)) hooks_[h].Drop(c);
    c->inHookLists_ = 0;
    return slot;
}

void Engine::ReleaseSleep(Component* c) {
    SleepSlot& s = sleepSlots_[static_cast<size_t>(c->sleepSlot_)];
    s.c = nullptr;
    s.gen += 1;
    freeSleepSlots_.push_back(static_cast<uint32_t>(c->sleepSlot_));
    c->sleepSlot_ = -1;
    c->sleptHooks_ = 0;
    if (s.focused) ++staleSleepEntries_;  // its entry waits in a focus's heap
}

void Engine::WakeUp(Component* c) {
    if (!c || c->sleepSlot_ < 0) return;
    const uint8_t hooks = c->sleptHooks_;
    ReleaseSleep(c);
    if (!c->live_) return;  // going live again puts it back
    for (int h = 0; h < kHookListCount; ++h) {
        const auto bit = static_cast<uint8_t>(1u << h);
        if (!(hooks & bit) || (c->inHookLists_ & bit) || (c->noHooks_ & bit)) continue;
        hooks_[h].Insert(c);
        c->inHookLists_ |= bit;
    }
}

void Engine::CheckFoci() {
    focusMoved_ = false;
    auto live = [this](const SleepEntry& e) { return sleepSlots_[e.slot].gen == e.gen && sleepSlots_[e.slot].c; };
    for (size_t gi = 0; gi < sleepGroups_.size(); ++gi) {
        SleepGroup& g = sleepGroups_[gi];
        GameObject* focus = g.focus.Get();
        if (!focus) {
            // The focus is gone: nothing tells its sleepers when to wake, so all do.
            std::vector<SleepEntry> all = std::move(g.ahead);
            all.insert(all.end(), g.behind.begin(), g.behind.end());
            sleepGroups_.erase(sleepGroups_.begin() + static_cast<std::ptrdiff_t>(gi));
            --gi;
            for (const SleepEntry& e : all)
                if (live(e)) WakeUp(sleepSlots_[e.slot].c);
            continue;
        }
        const float z = focus->Position().z;
        while (!g.ahead.empty() && g.ahead.front().zlo <= z) {
            std::pop_heap(g.ahead.begin(), g.ahead.end(), StartsLater<SleepEntry>);
            const SleepEntry e = g.ahead.back();
            g.ahead.pop_back();
            if (!live(e)) {
                --staleSleepEntries_;
            } else if (e.zhi >= z) {
                WakeUp(sleepSlots_[e.slot].c);
                --staleSleepEntries_;
            } else {
                g.behind.push_back(e);
                std::push_heap(g.behind.begin(), g.behind.end(), EndsEarlier<SleepEntry>);
            }
        }
        while (!g.behind.empty() && g.behind.front().zhi >= z) {
            std::pop_heap(g.behind.begin(), g.behind.end(), EndsEarlier<SleepEntry>);
            const SleepEntry e = g.behind.back();
            g.behind.pop_back();
            if (!live(e)) {
                --staleSleepEntries_;
            } else if (e.zlo <= z) {
                WakeUp(sleepSlots_[e.slot].c);
                --staleSleepEntries_;
            } else {
                g.ahead.push_back(e);
                std::push_heap(g.ahead.begin(), g.ahead.end(), StartsLater<SleepEntry>);
            }
        }
    }
    // Entries of sleepers that died with a track the focus never reached: dropped in
    // one sweep once they outnumber the rest, so resets never pile them up.
    size_t entries = 0;
    for (const SleepGroup& g : sleepGroups_) entries += g.ahead.size() + g.behind.size();
    if (staleSleepEntries_ > 1024 && staleSleepEntries_ * 2 > entries) {
        for (SleepGroup& g : sleepGroups_) {
            auto dead = [&](const SleepEntry& e) { return !live(e); };
            g.ahead.erase(std::remove_if(g.ahead.begin(), g.ahead.end(), dead), g.ahead.end());
            g.behind.erase(std::remove_if(g.behind.begin(), g.behind.end(), dead), g.behind.end());
            std::make_heap(g.ahead.begin(), g.ahead.end(), StartsLater<SleepEntry>);
            std::make_heap(g.behind.begin(), g.behind.end(), EndsEarlier<SleepEntry>);
        }
        staleSleepEntries_ = 0;
    }
}

int64_t Engine::LateUpdatedFrame(const Component* c) const {
    if (lateAtSeq_ != 0 && c->seq_ < lateAtSeq_) return time.frameCount;
    return lateDoneFrame_;
}

void Engine::CompactHookLists() {
    // Dormant and finished entries leave here, between frames, never during a pass.
    for (int h = 0; h < kHookListCount; ++h) {
        HookList& l = hooks_[h];
        if (!l.dirty) continue;
        l.dirty = false;
        const auto bit = static_cast<uint8_t>(1u << h);
        size_t w = 0;
        for (const HookEntry& e : l.items) {
            Component* c = e.c;
            if (!c) continue;
            if (!c->live_ || (c->noHooks_ & bit)) {
                c->inHookLists_ &= static_cast<uint8_t>(~bit);
                continue;
            }
            l.items[w++] = e;
        }
        l.items.resize(w);
    }
    HookList& p = pendingStart_;
    if (!p.dirty) return;
    p.dirty = false;
    size_t w = 0;
    for (const HookEntry& e : p.items) {
        Component* c = e.c;
        if (!c) continue;
        if (!c->live_ || c->started_) {
            c->inPendingStart_ = false;
            continue;
        }
        p.items[w++] = e;
    }
    p.items.resize(w);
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

void Engine::AddCamera(Camera* c) {
    if (std::find(cameras_.begin(), cameras_.end(), c) == cameras_.end()) cameras_.push_back(c);
}
void Engine::RemoveCamera(Camera* c) {
    cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), c), cameras_.end());
}
Camera* Engine::MainCamera() const { return cameras_.empty() ? nullptr : cameras_.front(); }

// ---------------------------------------------------------------- destruction

void Engine::RequestDestroy(GameObject* obj) {
    if (obj->pendingDestroy_ || obj->destroyed_) return;
    obj->pendingDestroy_ = true;
    if (!obj->inScene_) obj->ShapeChanged();  // a template's copies leave it out from now on
    pendingDestroy_.push_back(obj->shared_from_this());
}

void Engine::EndComponents(GameObject* obj, bool forReuse) {
    // Every component is disabled before any is destroyed, as a real destruction does,
    // so an OnDestroy finds its neighbours already disabled, never half gone.
    struct Disable {
        void operator()(GameObject& o) {
            for (size_t i = 0; i < o.components_.size(); ++i) {
                Component* c = o.components_[i].get();
                if (c->live_) {
                    c->live_ = false;
                    c->OnDisable();
                }
            }
            for (size_t i = 0; i < o.children_.size(); ++i)
                if (o.children_[i]->MayHoldLive()) (*this)(*o.children_[i]);
        }
    };
    Disable{}(*obj);
    struct Walk {
        Engine& e;
        bool forReuse;
        void operator()(GameObject& o) {
            for (size_t i = 0; i < o.components_.size(); ++i) {
                Component* c = o.components_[i].get();
                if (c->destroyed_) continue;
                e.StopRoutinesOf(c);
                e.CancelInvoke(c, {}, true);
                if (c->created_) c->OnDestroy();
                c->destroyed_ = true;
                e.UnregisterComponent(c);
                if (forReuse) {  // ready to start over when the pool hands it out again
                    c->created_ = false;
                    c->started_ = false;
                }
            }
            for (size_t i = 0; i < o.children_.size(); ++i) (*this)(*o.children_[i]);
            o.destroyed_ = true;
            if (!forReuse && o.sleepFocus_) e.focusMoved_ = true;  // its sleepers must wake
        }
    };
    Walk{*this, forReuse}(*obj);
}

void Engine::DestroyNow(GameObject* obj) {
    if (obj->destroyed_) return;
    std::shared_ptr<GameObject> keep = obj->shared_from_this();
    EndComponents(obj, false);
    obj->DetachFromParent();
    if (!obj->inScene_) {
        auto it = std::find_if(templates_.begin(), templates_.end(),
                               [obj](const auto& p) { return p.get() == obj; });
        if (it != templates_.end()) templates_.erase(it);
    }
    toFree_.push_back(std::move(keep));
}

void Engine::ReturnToPool(GameObject* obj) {
    // What DestroyNow does, up to the freeing: the copy dies as far as the game can tell,
    // then waits, unplaced, with its components ready to start over.
    std::shared_ptr<GameObject> keep = obj->shared_from_this();
    EndComponents(obj, true);
    obj->DetachFromParent();
    struct Unplace {
        void operator()(GameObject& o) {
            o.inScene_ = false;
            o.pendingDestroy_ = false;
            for (size_t i = 0; i < o.children_.size(); ++i) (*this)(*o.children_[i]);
        }
    };
    Unplace{}(*obj);
    ObjectPool* pool = obj->pool_;
    pool->GiveBack(std::move(keep));
}

void Engine::FreeDestroyed(size_t budget) {
    // Nothing observable happens here: the objects are destroyed already (every Ref
    // to them reads as absent) and their destructors only give memory back. Children
    // are cut loose first, so no object is ever freed with its whole subtree at once.
    while (budget > 0 && !toFree_.empty()) {
        std::shared_ptr<GameObject> o = std::move(toFree_.back());
        toFree_.pop_back();
        for (std::shared_ptr<GameObject>& ch : o->children_) {
            ch->parent_ = nullptr;
            toFree_.push_back(std::move(ch));
        }
        o->children_.clear();
        o.reset();
        --budget;
    }
}

void Engine::FlushDestroyed() {
    // OnDestroy may ask for more destruction; those go in the same flush.
    // A parent destroyed earlier in this flush took its children with it; the
    // shared pointers keep those readable until the list is cleared.
    for (size_t i = 0; i < pendingDestroy_.size(); ++i) {
        GameObject* o = pendingDestroy_[i].get();
        if (o->destroyed_) continue;
        if (o->pool_)
            ReturnToPool(o);
        else
            DestroyNow(o);
    }
    pendingDestroy_.clear();
    if (!pendingScene_.empty()) {
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        BuildScene(name);
    }
}

// ---------------------------------------------------------------- scenes

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
    scenes_[std::move(name)] = std::move(builder);
}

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
template <class List>  // the roots, or an object's children
GameObject* FindIn(const List& list, std::string_view name) {
    for (const auto& o : list) {
        if (!o->ActiveSelf() || o->IsDestroyed()) continue;
        if (o->Name() == name) return o.get();
        if (GameObject* f = FindIn(o->BuiltChildren(), name)) return f;  // the rest is switched off
    }
    return nullptr;
}
}  // namespace

GameObject* Engine::Find(std::string_view name) const {
    if (GameObject* f = FindIn(roots_, name)) return f;
    return FindIn(persistent_, name);
}

void Engine::Clear() { EndScene(false); }

void Engine::ClearForExit() { EndScene(true); }

void Engine::EndScene(bool leaveMemory) {
    for (auto* list : {&roots_, &persistent_}) {
        while (!list->empty()) {
            std::shared_ptr<GameObject> r = list->back();
            if (r->destroyed_)
                list->pop_back();
            else
                DestroyNow(r.get());
        }
    }
    if (leaveMemory) {
        // Held from a static, so a leak checker sees it as still reachable, not lost.
        static auto* const kept = new std::vector<std::shared_ptr<GameObject>>();
        for (auto* list : {&toFree_, &templates_, &pendingDestroy_}) {
            kept->insert(kept->end(), std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
            list->clear();
        }
    }
    templates_.clear();
    pendingDestroy_.clear();
    FreeDestroyed(SIZE_MAX);
    sleepGroups_.clear();
    staleSleepEntries_ = 0;
    for (RoutineSlot& s : routines_)
        if (s.h) s.h.destroy();
    routines_.clear();
    delayed_.clear();
    CompactHookLists();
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
    if (owner) {
        if (owner->routineCount_ <= 0) owner->firstRoutineId_ = slot.id;
        owner->routineCount_ += 1;
    }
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
    if (s.owner) s.owner->routineCount_ -= 1;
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
    if (owner && owner->routineCount_ <= 0) return;
    // The slots keep the order they started in, so ids only grow along the list: an
    // owner's routines lie from its first one on, and the walk ends at its last. A
    // track of coins, each with a routine, is torn down without a walk per coin.
    size_t i = 0;
    int left = INT_MAX;
    if (owner) {
        i = static_cast<size_t>(std::lower_bound(routines_.begin(), routines_.end(), owner->firstRoutineId_,
                                                 [](const RoutineSlot& s, uint64_t id) { return s.id < id; }) -
                                routines_.begin());
        left = owner->routineCount_;
    }
    for (; i < routines_.size() && left > 0; ++i) {
        RoutineSlot& s = routines_[i];
        if (s.owner != owner || !s.h) continue;
        --left;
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
            case WaitKind::NextFrame:
                due = true;
                break;
            case WaitKind::Seconds:
                due = time.time + 1e-9 >= w.wakeTime;
                break;
            case WaitKind::Until:
                due = w.until();
                break;
            case WaitKind::None:
                due = true;
                break;
        }
        if (due) ResumeRoutine(i);
    }
    // Drop finished slots; none is resuming at this point.
    routines_.erase(
        std::remove_if(routines_.begin(), routines_.end(), [](const RoutineSlot& s) { return !s.h; }),
        routines_.end());
}

int64_t CurrentFrameForRoutines() { return Engine::Current().time.frameCount; }
double CurrentTimeForRoutines() { return Engine::Current().time.time; }

bool RoutineHandle::IsRunning() const { return Engine::Exists() && Engine::Current().IsRoutineRunning(id); }
void RoutineHandle::Stop() {
    if (Engine::Exists()) Engine::Current().StopRoutine(id);
}

// ---------------------------------------------------------------- delayed calls

void Engine::Invoke(Component* owner, CallName name, InlineCallback fn, float delay) {
    DelayedCall d;
    d.owner = owner;
    d.name = name.text;
    d.due = time.time + std::max(0.0f, delay);
    d.fn = std::move(fn);
    if (owner) owner->invokeCount_ += 1;
    delayed_.push_back(std::move(d));
}

void Engine::CancelInvoke(const Component* owner, std::string_view name, bool all) {
    if (owner && owner->invokeCount_ <= 0) return;
    for (DelayedCall& d : delayed_)
        if (!d.cancelled && d.owner == owner && (all || d.name == name)) {
            d.cancelled = true;
            if (d.owner) d.owner->invokeCount_ -= 1;
        }
}

bool Engine::IsInvoking(const Component* owner, std::string_view name) const {
    if (owner && owner->invokeCount_ <= 0) return false;
    for (const DelayedCall& d : delayed_)
        if (!d.cancelled && d.owner == owner && d.name == name) return true;
    return false;
}

void Engine::RunDelayedCalls() {
    size_t n = delayed_.size();
    for (size_t i = 0; i < n; ++i) {
        if (delayed_[i].cancelled || time.time + 1e-9 < delayed_[i].due) continue;
        delayed_[i].cancelled = true;
        if (delayed_[i].owner) delayed_[i].owner->invokeCount_ -= 1;
        InlineCallback fn = std::move(delayed_[i].fn);
        if (fn) fn();  // may push new calls: index access only from here on
    }
    delayed_.erase(
        std::remove_if(delayed_.begin(), delayed_.end(), [](const DelayedCall& d) { return d.cancelled; }),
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
            Engine::Current().ComponentWentLive(this);
            OnEnable();
        }
    } else if (live_) {
        live_ = false;
        Engine::Current().ComponentWentDormant(this);
        OnDisable();
    }
}

bool Component::IsActiveAndEnabled() const { return live_; }

RoutineHandle Component::StartRoutine(Routine r) {
    return Engine::Current().StartRoutine(this, std::move(r));
}
void Component::StopAllRoutines() { Engine::Current().StopRoutinesOf(this); }
void Component::Invoke(CallName name, InlineCallback fn, float delay) {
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
void Time::SetTimeScale(float s) {
    Engine::Current().time.timeScale = (s >= 0 && std::isfinite(s)) ? s : 0.0f;
}
int64_t Time::FrameCount() { return Engine::Current().time.frameCount; }
int Time::TargetFrameRate() { return Engine::Current().time.targetFrameRate; }
void Time::SetTargetFrameRate(int fps) { Engine::Current().time.targetFrameRate = fps; }

namespace {
bool FingerFree(const InputState& in) { return in.modalPanels <= 0 && !in.heldByPanel; }
}  // namespace

int Input::TouchCount() {
    const InputState& in = Engine::Current().input;
    return in.pointerHeld && FingerFree(in) ? 1 : 0;
}
bool Input::PointerDown() {
    const InputState& in = Engine::Current().input;
    return in.pointerWentDown && FingerFree(in);
}
bool Input::PointerUp() {
    const InputState& in = Engine::Current().input;
    return in.pointerWentUp && FingerFree(in);
}
bool Input::PointerHeld() {
    const InputState& in = Engine::Current().input;
    return in.pointerHeld && FingerFree(in);
}
void Input::OpenModalPanel() { ++Engine::Current().input.modalPanels; }
void Input::CloseModalPanel() {
    InputState& in = Engine::Current().input;
    if (in.modalPanels > 0) --in.modalPanels;
    // The finger that pressed "close" must not start a run under the panel.
    if (in.modalPanels == 0 && (in.pointerHeld || in.pointerWentDown)) in.heldByPanel = true;
}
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
    if (!pointerHeld) heldByPanel = false;
    pointerWentDown = pointerWentUp = false;
    for (bool& k : keyWentDown) k = false;
}

}  // namespace tints
