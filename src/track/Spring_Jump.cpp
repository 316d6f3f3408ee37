/*
 * Watches how close the pair comes and reacts in one of two ways, chosen by ArchPoint. A jump
 * piece writes height, speed and landing range into the shared GameManager, then starts its jump
 * state machine; an arch raises the target speed and plays a glow. passNear follows an arch: 1
 * came near, 2 touched, 3 missed. Out of range, both kinds sleep until the pair returns.
 */
#include "track/Spring_Jump.h"

#include "audio/Audio.h"
#include "game/GameManager.h"
#include "game/TextUtil.h"
#include "platform/Animator.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Time.h"

namespace tints {

// A name holding both words ends up with the spring values, since that check runs last; a name
// with neither keeps the fields' own values.
void Spring_Jump::OnFirstFrame() {
    GameManager* gm = GameManager::instance.Get();
    if (!gm) return;
    const std::string& name = Object().Name();
    if (Contains(name, "tramp")) {
        common_JumpSpeed = gm->tr_JumpSpeed;
        common_JumpHeight = gm->tr_JumpHeight;
    }
    if (Contains(name, "spring")) {
        common_JumpSpeed = gm->slp_JumpSpeed;
        common_JumpHeight = gm->slp_JumpHeight;
    }
}

void Spring_Jump::Update() {
    GameManager* gm = GameManager::instance.Get();
    if (!gm) return;
    GameObject* target = LineChk ? gm->PlayerPivot.Get() : gm->Char1M.Get();
    if (!target) return;
    const Vec3 at = Object().Position();
    float d = Distance(at, target->Position());
    if (!ArchPoint) {
        // Launch, flight and touchdown own the pair; squish and settle may be cut short.
        if (d < DistThresh && (gm->Jump < 1 || gm->Jump > 3))
            JumpStart();
        else if (d >= DistThresh)  // nothing to do until the target comes this near
            Engine::Current().SleepUntilNear(this, *target, at.z - DistThresh - 1, at.z + DistThresh + 1);
        return;
    }
    ArchUpdate(d);
}

// Two measures are used: the z gap to the pivot opens the window, and d decides the touch. With
// DistThresh 3 the window runs from 3 ahead of the pivot to 0.5 behind it.
void Spring_Jump::ArchUpdate(float d) {
    GameManager* gm = GameManager::instance.Get();
    if (!gm->PlayerPivot) return;
    float gap = Object().Position().z - gm->PlayerPivot->Position().z;
    if (gap < DistThresh && gap > -0.5f) {
        if (passNear > 1) return;
        passNear = 1;
        if (d < DistThresh) ArchGo();
        return;
    }
    // Far ahead or left behind: an arch that came near but was never touched is a miss.
    if (passNear == 1) {
        gm->ar_MissCount += 1;
        passNear = 3;
    }
    // Nothing more until the pivot is back within the span above.
    const float z = Object().Position().z;
    Engine::Current().SleepUntilNear(this, *gm->PlayerPivot, z - DistThresh - 1, z + 0.5f + 1);
}

// The shared jump values must be in place before the last call: GameManager::JumpStart runs the
// launch at once, and that builds the arc from j_Pos and LastJump.
void Spring_Jump::JumpStart() {
    GameManager* gm = GameManager::instance.Get();
    if (!gm) return;
    gm->JumpHeightAdd = common_JumpHeight * InfusedJumpPower;
    gm->JumpSpeedAdd = common_JumpSpeed * InfusedJumpSpeed;
    GameObject& self = Object();
    if (Contains(self.Name(), "tramp")) {
        if (auto* a = self.GetComponent<Animator>()) a->Play("wave");
        // The whole row waves: siblings at exactly this z, beside this one.
        Vec3 own = self.Position();
        if (GameObject* parent = self.Parent()) {
            for (const auto& sib : parent->Children()) {
                if (sib.get() == &self) continue;
                auto* a = sib->GetComponent<Animator>();
                if (!a) continue;
                Vec3 p = sib->Position();
                if (p.z == own.z && p.x != own.x) a->Play("wave");
            }
        }
        // A trampoline at z 100 with spacing 20 gives a flight from 100 to 120; its height
        // replaces the one computed above.
        Jump_Pos = Vec2(own.z, own.z + gm->TrampolinesSpacing);
        gm->JumpHeightAdd = gm->Trampolines_JumpHeight;
    }
    gm->j_Pos = Jump_Pos;
    if (LastJump) gm->LastJump = true;
    // The final jump's charge sounds at its launch, where its power is known.
    if (gm->Jump != 2 && !LastJump) Audio::Play(Contains(self.Name(), "tramp") ? Sfx::Trampoline : Sfx::Ramp);
    gm->JumpStart();
}

void Spring_Jump::ArchGo() {
    GameManager* gm = GameManager::instance.Get();
    if (!gm) return;
    // With an upper limit of 20, a target of 19 raised by 2 stops at 20, and Whoosh then gets 1,
    // the top of the range.
    gm->move_targetSpeed = Clamp(gm->move_targetSpeed + gm->move_SpeedAdd, gm->move_Limits.x, gm->move_Limits.y);
    Audio::Whoosh(InverseLerp(gm->move_Limits.x, gm->move_Limits.y, gm->move_targetSpeed));
    GameObject* parent = Object().Parent();
    GameObject* group = parent ? parent->Parent() : nullptr;
    if (!MultiArches || !group) {
        ArchGo_Do();
        return;
    }
    // The speed rises once; every arch of the group lights up.
    for (const auto& piece : group->Children()) {
        GameObject* c0 = piece->Child(0);
        if (!c0) continue;
        if (auto* arch = c0->GetComponent<Spring_Jump>()) arch->ArchGo_Do();
    }
}

// passNear is set before the early exits, so an arch with nothing to animate still counts as
// touched. For siblings lit by ArchGo it also prevents a second speed rise and a false miss.
void Spring_Jump::ArchGo_Do() {
    passNear = 2;
    GameObject& self = Object();
    if (self.ChildCount() == 0) return;
    GameManager* gm = GameManager::instance.Get();
    Ref<MeshRenderer> mr = self.GetComponent<MeshRenderer>();
    if (!mr || !gm) return;
    StartRoutine(Arch_Anim(mr, mr, gm->Arch_Def, gm->Arch_Pass));
}

// t advances before it is used, so the last pass has u at 1 or above: with AnimTime 1, 0.99 plus a
// 0.02 step gives 1.01. An AnimTime of 0 skips the loop and only switches child 0 on.
Routine Spring_Jump::Arch_Anim(Ref<MeshRenderer> mr, Ref<MeshRenderer> mr1, MaterialRef ColorStart,
                               MaterialRef ColorEnd1) {
    if (GameObject* c0 = Object().Child(0)) c0->SetActive(true);
    float t = 0;
    bool bounced = false;
    while (t < AnimTime) {
        t += Time::DeltaTime();
        float u = t / AnimTime;
        float fx = ArchFx.Evaluate(u);
        if (mr) {
            const auto& mats = mr->Materials();
            if (!mats.empty() && mats[0]) {
                Color c = mats[0]->GetColor();
                Color glow = c;
                glow.a = Lerp(0.0f, a_Color, fx);
                mats[0]->SetColor("_Color", glow);
                glow.a = Lerp(0.0f, a_Emiss, fx);
                mats[0]->SetColor("_Emmision", glow);
                mats[0]->SetTextureOffset("_MainTex", Vec2(0, Lerp(OffestW, 0.0f, u)));
            }
        }
        if (mr1 && ColorStart && ColorEnd1) {
            const auto& mats = mr1->Materials();
            // Content rule: an arch renderer carries two materials; with fewer there is no tint.
            if (mats.size() > 1 && mats[1]) {
                mats[1]->SetColor(Lerp(ColorStart->GetColor(), ColorEnd1->GetColor(), u));
                mats[1]->SetColor("_EmissionColor",
                                  Lerp(ColorStart->GetColor("_EmissionColor"), ColorEnd1->GetColor("_EmissionColor"), u));
            }
        }
        // The flag limits the bounce to one start per run; a BounceAnim_Time below AnimTime is
        // sure to be reached.
        if (!bounced && t > BounceAnim_Time) {
            bounced = true;
            if (auto* a = Object().GetComponent<Animator>()) a->Play("bounce");
        }
        co_await NextFrame{};
    }
}

}  // namespace tints
