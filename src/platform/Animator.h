// Animation controllers: named states that play small procedural clips, bool and
// float parameters, cross-fades, layer weights and state-entry hooks.
//
// A controller asset (AnimatorController) is shared by every object that uses it;
// the Animator component on an object holds the playing state and parameters.
// Clips are functions written in content: Sample(root, time, weight) poses the
// object, blending toward the clip's pose by weight (0..1).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"

namespace tints {

class Animator;

// Runs when its state is entered (a state machine behaviour).
class StateHook {
public:
    virtual ~StateHook() = default;
    virtual void OnStateEnter(Animator& animator) = 0;
};

struct AnimTransition {
    std::string to;
    float duration = 0.1f;                      // cross-fade seconds
    bool atEnd = false;                         // only once the clip has played through
    std::function<bool(const Animator&)> when;  // null: unconditional
};

struct AnimState {
    std::string name;
    float length = 1;  // seconds for one pass of the clip
    bool loop = true;
    float speed = 1;
    std::function<void(GameObject& root, float time, float weight)> sample;
    // Played through at full weight, its last pose is final: posing it again would write
    // the very same bits (the clip sets its object's pose from the time alone, and nothing
    // else moves that object). The animator poses the end once and then has nothing to do.
    bool holdsEndPose = false;
    std::vector<AnimTransition> transitions;
    std::vector<std::shared_ptr<StateHook>> hooks;
};

struct AnimatorController {
    std::string name;
    std::vector<AnimState> states;
    int layerCount = 1;
    AnimState* Find(std::string_view name);
    const AnimState* Find(std::string_view name) const;
    AnimState& Add(AnimState s);
};
using AnimatorControllerRef = std::shared_ptr<AnimatorController>;

class Animator final : public Behaviour<Animator> {
public:
    Animator() = default;
    explicit Animator(AnimatorControllerRef c, std::string defaultState = {})
        : controller(std::move(c)), defaultState_(std::move(defaultState)) {}
    // A clone's copy: the layers OnCreate sets up get their room in the clone's arena.
    Animator(const Animator& o, CloneArena& arena);

    AnimatorControllerRef controller;
    float speed = 1;
    // CullUpdateTransforms: while the main camera cannot see the object (behind it or
    // past its far plane), a looping state that has finished fading in keeps its time
    // but does not pose the object, which is most of a long track's cost. Only for
    // objects whose pose (and whatever else their clips write) nothing but the picture
    // reads; the pose is caught up before
    // any state change, so cross-fades start from where they would have. Far from the
    // camera along the track it sleeps (Engine::SleepUntilNear) and, woken, catches
    // its clock up frame by frame, to the same value it would have had. Where nothing
    // draws the scene (Engine::sceneDrawn) it never poses the object.
    // Any animator whose states have nothing to pose and nowhere to go (no clip, or one
    // it does not pose; no transitions; faded in) sleeps until a call changes or reads
    // its state, and catches its clock up then.
    // CullWhereNothingDraws: only the last of these, for things on the screen's canvas,
    // which the scene's camera never sees: judged by it, a clip that ended would keep
    // the pose of the frame before its end (a faded popup left half shown).
    enum class Culling { AlwaysAnimate, CullUpdateTransforms, CullWhereNothingDraws };
    Culling culling = Culling::AlwaysAnimate;

    void SetBool(std::string_view name, bool v);
    bool GetBool(std::string_view name) const;
    void SetFloat(std::string_view name, float v);
    float GetFloat(std::string_view name) const;
    // Starts the state at once on a layer; unknown names are ignored.
    void Play(std::string_view state, int layer = 0, float normalizedTime = 0);
    // Blends into the state over `duration` seconds (normalised to the new clip's length
    // when normalized is true).
    void CrossFade(std::string_view state, float duration, int layer = 0, bool normalized = true);
    void SetLayerWeight(int layer, float w);
    float GetLayerWeight(int layer) const;
    const std::string& CurrentState(int layer = 0) const;
    bool IsInState(std::string_view state, int layer = 0) const { return CurrentState(layer) == state; }
    float StateTime(int layer = 0);
    // Number of times any state was entered: handy for tests and tools.
    int EnterCount() const { return enterCount_; }

    // Taken again from a pool: states, parameters and speed as the template has them.
    void Restore(const Component& original) override;

protected:
    void OnCreate() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    struct Layer {
        std::string state;
        float time = 0;
        float fade = 1;  // 0..1 progress of the cross-fade into `state`
        float fadeDuration = 0;
        float weight = 1;
        bool poseBehind = false;  // a culled frame skipped posing the object
        bool endPosed = false;    // a clip that holds its end pose has written it
        // `state` found in the controller, kept while the controller's list stays put,
        // so a frame does not look the state up by name.
        const AnimState* found = nullptr;
        const AnimatorController* foundIn = nullptr;
        const AnimState* foundList = nullptr;
        size_t foundCount = 0;
    };
    template <class T>
    struct Param {
        std::string name;
        T value;
    };
    size_t LayersToMake() const;
    Layer& LayerAt(int i);
    const AnimState* StateOf(Layer& l) const;
    void Enter(int layer, const AnimState& s, float time, float fadeDuration);
    bool Unseen() const;
    void CatchUpPose();
    // Awake and with the clock and pose it would have had (any call that reads or
    // changes the state does this first); skipLayer's clock is about to be set anew.
    void Rouse(int skipLayer = -1);
    void CatchUpTime(int64_t throughFrame, int skipLayer = -1);
    void SleepIfFar();

    std::string defaultState_;
    std::vector<Layer, PieceAllocator<Layer>> layers_;
    std::vector<Param<bool>> bools_;
    std::vector<Param<float>> floats_;
    int enterCount_ = 0;
    bool poseBehind_ = false;  // some layer's poseBehind
    int64_t sleptFrame_ = -1;  // its clock stands at the end of this frame's LateUpdate
    int64_t sleptUntil_ = -1;  // switched off asleep: the sleep ended with this frame
};

}  // namespace tints
