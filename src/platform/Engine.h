// The engine: owns the scene and runs frames.
//
// One frame (Engine::Frame), in this order:
//   1. tasks posted from other threads (ad and analytics SDK events) run
//   2. game time advances by the frame time times the time scale
//   3. OnFirstFrame for every component that has not had it yet
//   4. physics steps: fixed length, as many as the scaled time accumulated, at most
//      kMaxStepsPerFrame (the rest is dropped, so a stall never snowballs);
//      time scale 0 runs none, and a step that sets it to 0 is the frame's last
//   5. Update (frame updates)
//   6. routines whose wait is over (NextFrame, Seconds in scaled time, Until)
//   7. delayed calls that are due
//   8. LateUpdate (animation controllers, trails sample here)
//   9. end-of-frame destruction, then a requested scene reload
//      (the memory of what was destroyed goes back over the next frames, a bounded
//      amount each, so tearing a long track down never stalls one frame)
//  10. per-frame input flags are cleared
// Passes iterate over the components registered when the pass began; anything
// created during a pass joins the next one. Each pass walks a dense list of the
// components that have that hook (and the few waiting for OnFirstFrame), kept in
// registration order, so a frame costs what moves, not what the scene holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Math.h"
#include "platform/Random.h"
#include "platform/Screen.h"
#include "platform/Time.h"

namespace tints {

class Collider;
class Camera;
struct RayHit;
using LayerMask = uint32_t;
class PreferenceStore;

class Engine {
public:
    // The physics step. 1/60 s: exactly two steps per frame at the game's 30 frames
    // per second, so motion is even from frame to frame and headless runs at a fixed
    // frame time are bit-for-bit repeatable; fine enough for the pair's fastest
    // speed to stay well under one obstacle length per step.
    static constexpr double kDefaultFixedStep = 1.0 / 60.0;
    static constexpr int kMaxStepsPerFrame = 8;

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine every component talks to. Exactly one exists at a time.
    static Engine& Current();
    static bool Exists();

    // Runs one frame of `frameSeconds` unscaled time.
    void Frame(float frameSeconds);

    TimeState time;
    InputState input;
    Random random;
    Screen screen;  // the drawn surface and its safe area (platform/Screen.h)

    // ---- scene
    using SceneBuilder = std::function<void(Engine&)>;
    void RegisterScene(std::string name, SceneBuilder builder);
    // Reload at the end of this frame: every object not kept across loads is
    // destroyed and the scene's builder runs again. False if the name is unknown.
    bool LoadScene(const std::string& name);
    // Builds a registered scene now (first load). False if the name is unknown.
    bool LoadSceneNow(const std::string& name);
    const std::string& SceneName() const { return sceneName_; }
    // The root of obj's tree survives scene reloads.
    void KeepAcrossLoads(GameObject* obj);
    // First active object with that name, in tree order; null if none.
    GameObject* Find(std::string_view name) const;
    const std::vector<std::shared_ptr<GameObject>>& Roots() const { return roots_; }
    // The stored objects Clone copies from (never active in the scene themselves).
    const std::vector<std::shared_ptr<GameObject>>& Templates() const { return templates_; }
    // Destroys every object, template and routine now (tests, shutdown).
    void Clear();
    // Clear for a process about to end: every OnDisable and OnDestroy runs as in Clear, but
    // the objects' memory is left for the process's end to take back, since freeing
    // thousands of them one by one cost a short run about as much as building them.
    void ClearForExit();

    // ---- services the platform layer provides to components
    PreferenceStore* prefs = nullptr;  // owned by the app; may be null in tests
    Camera* MainCamera() const;
    // False where nothing draws the scene (a headless run): a pose that only the picture
    // reads need not be kept up, so a culling Animator counts as unseen there.
    bool sceneDrawn = true;

    // Thread-safe: fn runs on the frame loop's thread at the start of the next frame.
    void Post(std::function<void()> fn);

    // ---- registries used by the platform's own systems
    int ColliderCount() const { return static_cast<int>(colliders_.size()); }
    const std::vector<Camera*>& Cameras() const { return cameras_; }
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    // An object carrying colliders moved or changed layer: their ray-test bounds are stale.
    void CollidersMoved(GameObject& obj);
    // The ray test itself (Physics::Raycast), over the colliders near the ray.
    std::optional<RayHit> Raycast(Vec3 origin, Vec3 dir, float maxDistance, LayerMask mask);
    // Places every collider now and gives each cell of the layers in `mask` room for
    // `perCell` more, so colliders that move along the track (sliding obstacles) enter
    // cells without allocating. Allocates: call it at a level reset.
    void MakeColliderRoom(LayerMask mask, int perCell);
    void AddCamera(Camera* c);
    void RemoveCamera(Camera* c);

    // ---- sleeping along the track
    // Takes c out of its frame passes until `focus` comes within [zlo, zhi] along world
    // z, or WakeUp(c), or c goes dormant and live again. For a component whose hooks
    // provably do nothing while the focus is outside that span, so a long track costs
    // what is near the pair. The engine looks again whenever the focus moves, between
    // any two components of a pass, so no pass runs a hook the component would have
    // needed. False (and c stays awake) when the focus is inside the span already.
    bool SleepUntilNear(Component* c, GameObject& focus, float zlo, float zhi);
    // Takes c out of its frame passes until WakeUp(c), or c goes dormant and live again:
    // for a component whose hooks do nothing until something asks it to change.
    bool SleepUntilWoken(Component* c);
    void WakeUp(Component* c);
    bool IsAsleep(const Component* c) const { return c->sleepSlot_ >= 0; }
    // Room for every component now in a frame pass to fall asleep, so none that does so
    // while the game runs allocates. Allocates: call it at a level reset.
    void MakeSleepRoom();
    // The frame time LateUpdate saw in an earlier frame (kept for the last
    // kDeltaHistory frames), so a sleeper can catch its clock up exactly.
    static constexpr int64_t kDeltaHistory = 1 << 15;
    bool HasLateDelta(int64_t frame) const {
        return frame > 0 && frame <= lastDeltaFrame_ && lastDeltaFrame_ - frame < kDeltaHistory;
    }
    float LateDelta(int64_t frame) const { return deltaHistory_[static_cast<size_t>(frame & (kDeltaHistory - 1))]; }
    // The last frame whose LateUpdate pass has gone past c's place in it.
    int64_t LateUpdatedFrame(const Component* c) const;

    // ---- routines and delayed calls (used through Component)
    RoutineHandle StartRoutine(Component* owner, Routine r);
    bool IsRoutineRunning(uint64_t id) const;
    void StopRoutine(uint64_t id);
    void StopRoutinesOf(const Component* owner);
    int RunningRoutineCount() const;
    void Invoke(Component* owner, CallName name, InlineCallback fn, float delay);
    void CancelInvoke(const Component* owner, std::string_view name, bool all);
    bool IsInvoking(const Component* owner, std::string_view name) const;

    // Destroyed objects whose memory the coming frames still have to give back (a few
    // thousand a frame), so a tool can wait until a torn-down track is gone.
    size_t AwaitingFree() const { return toFree_.size(); }

private:
    friend class GameObject;
    friend class Component;
    friend class ObjectPool;

    struct RoutineSlot {
        uint64_t id = 0;
        Component* owner = nullptr;
        Routine::Handle h{};
        bool resuming = false;
        bool stopRequested = false;
    };
    // A dense, registration-ordered list of the components one pass visits. Entries
    // of components that went dormant stay (skipped) until the end of the frame, so
    // a pass never sees its list shrink; `cursor` lets an insertion made during the
    // pass keep the pass on the component it is running.
    struct HookEntry {
        uint64_t seq;
        Component* c;  // null once destroyed
    };
    struct HookList {
        std::vector<HookEntry> items;
        size_t cursor = 0;
        bool iterating = false;
        bool dirty = false;
        void Insert(Component* c);
        void Drop(const Component* c);  // nulls the entry of a destroyed component
    };
    enum Hook { kFixedUpdateList, kUpdateList, kLateUpdateList, kHookListCount };
    // Colliders of one layer in cells along z (the track is long and thin): a ray
    // tests only the cells its z span touches, plus colliders too long for cells.
    struct ColliderGrid {
        std::vector<std::vector<Collider*>> cells;
        int base = 0;  // cell index of cells[0]
        std::vector<Collider*> wide;
    };
    struct DelayedCall {
        Component* owner = nullptr;
        std::string_view name;  // a literal (CallName)
        double due = 0;
        InlineCallback fn;
        bool cancelled = false;
    };

    void RegisterComponent(Component* c);
    void UnregisterComponent(Component* c);
    // Registration numbers for n components copied later (GameObject::CopyChildrenOnUse),
    // so they keep the place in every pass they would have had; the first of them.
    uint64_t ReserveSeqs(uint32_t n);
    void ComponentWentLive(Component* c);  // just before its OnEnable
    void ComponentWentDormant(Component* c);
    void CompactHookLists();
    void CheckFoci();
    void ReleaseSleep(Component* c);
    bool CanSleep(const Component* c) const;
    uint32_t PutToSleep(Component* c, bool focused);  // its slot
    void PlaceCollider(Collider* c);
    void UnplaceCollider(Collider* c);
    void RefreshColliders();
    void AddRoot(std::shared_ptr<GameObject> obj);
    void RemoveRoot(GameObject* obj);
    void AddTemplate(std::shared_ptr<GameObject> obj);
    void RequestDestroy(GameObject* obj);
    // Disables, then destroys, every component of a tree (for reuse: ready to start again).
    void EndComponents(GameObject* obj, bool forReuse);
    void DestroyNow(GameObject* obj);
    void ReturnToPool(GameObject* obj);  // Destroy of a pooled copy (ObjectPool.h)
    // Frees up to `budget` destroyed objects, taking trees apart top down.
    void FreeDestroyed(size_t budget);
    void EndScene(bool leaveMemory);
    void ResumeRoutine(size_t index);
    void FinishRoutine(size_t index);
    void RunPostedTasks();
    template <class Call>
    void RunPass(Hook hook, uint8_t bit, Call call);
    void RunFirstFrames();
    void RunPhysicsSteps();
    void RunRoutines();
    void RunDelayedCalls();
    void FlushDestroyed();
    void BuildScene(const std::string& name);

    std::vector<std::shared_ptr<GameObject>> roots_;
    std::vector<std::shared_ptr<GameObject>> persistent_;
    std::vector<std::shared_ptr<GameObject>> templates_;
    uint64_t nextSeq_ = 1;
    size_t registeredCount_ = 0;  // components registered now (sleep room is sized by it)
    // While late children register: the numbers kept for them (reservedNext_ < reservedEnd_).
    uint64_t reservedNext_ = 0, reservedEnd_ = 0;
    HookList hooks_[kHookListCount];
    HookList pendingStart_;             // live components whose OnFirstFrame has not run
    std::vector<Collider*> colliders_;  // enabled; unordered (ties go by Collider::seq_)
    std::vector<Collider*> staleColliders_;
    std::vector<ColliderGrid> grids_;  // by layer
    LayerMask filedLayers_ = 0;        // layers whose grid has held a collider: the rest are empty
    uint64_t nextColliderSeq_ = 1;
    uint32_t rayStamp_ = 0;
    std::vector<Camera*> cameras_;
    std::vector<RoutineSlot> routines_;
    std::vector<DelayedCall> delayed_;
    std::vector<std::shared_ptr<GameObject>> pendingDestroy_;
    std::vector<std::shared_ptr<GameObject>> toFree_;  // destroyed, memory not yet freed
    // Deactivations that did not reach the components below (GameObject::SetActive on
    // an object waiting for destruction). While there are none, an inactive object's
    // subtree holds nothing live (GameObject::MayHoldLive).
    uint64_t deactivationsSkipped_ = 0;
    // Sleepers per focus object: those the focus has not reached yet (a heap by zlo)
    // and those it has passed (a heap by zhi). Entries of sleepers that woke or died
    // stay until popped (their slot's generation no longer matches).
    struct SleepEntry {
        float zlo, zhi;
        uint32_t slot, gen;
    };
    struct SleepGroup {
        Ref<GameObject> focus;
        const GameObject* raw = nullptr;
        std::vector<SleepEntry> ahead, behind;
    };
    struct SleepSlot {
        Component* c = nullptr;
        uint32_t gen = 0;
        bool focused = false;  // has an entry in a focus's heaps
    };
    std::vector<SleepGroup> sleepGroups_;
    std::vector<SleepSlot> sleepSlots_;
    std::vector<uint32_t> freeSleepSlots_;
    size_t staleSleepEntries_ = 0;
    bool focusMoved_ = false;
    std::vector<float> deltaHistory_;
    int64_t lateDoneFrame_ = 0;
    int64_t lastDeltaFrame_ = 0;
    uint64_t lateAtSeq_ = 0;  // the LateUpdate pass's place while it runs (0: not running)
    std::unordered_map<std::string, SceneBuilder> scenes_;
    std::string sceneName_;
    std::string pendingScene_;
    uint64_t nextRoutineId_ = 1;
    double accumulator_ = 0;
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::function<void()>> postedRunning_;
};

// The engine's seeded random numbers, shared by all game code.
inline Random& GameRandom() { return Engine::Current().random; }

}  // namespace tints
