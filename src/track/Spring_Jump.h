// Launchers (trampolines, slope ramps, the finish) and arches on the track.
//
// One sits on child 0 of every placed piece. A launcher throws the pair into a
// jump when it comes within DistThresh; an arch counts a pass (the target speed
// rises) or a miss (Environment slows the run after enough of them) and glows.
// The kind comes from the carrying object's name: "tramp" is a trampoline,
// "spring" a slope jump; anything else keeps the factors 1 and 1.
#pragma once

#include "platform/Component.h"
#include "platform/Curve.h"
#include "platform/Material.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/Routine.h"

namespace tints {

class Spring_Jump final : public Behaviour<Spring_Jump> {
public:
    // ---- scene values (the track assembly fills the jump values of ramps and the finish)
    float DistThresh = 1;        // trigger distance
    bool LineChk = false;        // measure to PlayerPivot instead of Char1M
    float InfusedJumpSpeed = 0;  // squish time scale factor of this piece
    float InfusedJumpPower = 0;  // extra height factor of this piece
    bool MultiArches = false;    // an arch of a group that lights up together
    bool LastJump = false;       // this piece launches the final jump
    bool ArchPoint = false;      // an arch, not a launcher
    float AnimTime = 0.1f;       // glow length, seconds
    float BounceAnim_Time = 0.02f;
    float a_Color = 1;           // peak alpha of the colour pulse
    float a_Emiss = 0.45f;       // peak alpha of the emission pulse
    float OffestW = 1;           // glow texture offset, scrolled to 0
    Curve ArchFx;                // pulse shape over glow progress 0..1
    Vec2 Jump_Pos{};             // launch z, landing z

    // ---- state
    float common_JumpSpeed = 1;
    float common_JumpHeight = 1;
    int passNear = 0;  // arch: 0 far, 1 near, 2 passed, 3 missed

    void JumpStart();
    void ArchGo();
    void ArchGo_Do();
    Routine Arch_Anim(Ref<MeshRenderer> mr, Ref<MeshRenderer> mr1, MaterialRef ColorStart, MaterialRef ColorEnd1);

protected:
    void OnFirstFrame() override;
    void Update() override;

private:
    void ArchUpdate(float d);
};

}  // namespace tints
