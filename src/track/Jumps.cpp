// The jump state machine, landing splashes and the final-jump power bar.
//
// Jump: 0 ground, 1 launch requested, 2 airborne, 3 touched down, 4 squish (or the
// bounce after the final jump), 5 settle, 6 done. One JumpingDo call runs the
// blocks in that order, so a block that moves the state on lets the next one run
// in the same step. Arcs are keyed by track z, not time: the pair's forward speed
// decides how fast it flies.
#include <algorithm>
#include <cmath>

#include "audio/Audio.h"
#include "game/GameManager.h"
#include "game/TextUtil.h"
#include "motion/CurveKeys.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Time.h"
#include "platform/Trail.h"
#include "screens/FadeObj.h"
#include "track/NameRules.h"

namespace tints {

namespace {

constexpr Vec3 kDown{0, -1, 0};

void SetAlpha(const MaterialRef& m, float a) {
    if (!m) return;
    Color c = m->GetColor();
    c.a = a;
    m->SetColor(c);
}

void ClearTrail(const Ref<GameObject>& holder) {
    if (!holder) return;
    if (auto* t = holder->GetComponent<TrailRenderer>()) t->Clear();
}

}  // namespace

GameObject* GameManager::RewardField() const {
    if (!BG_Parent) return nullptr;
    for (const auto& c : BG_Parent->Children())
        if (!c->IsDestroyed() && Contains(c->Name(), names::kRewardField)) return c.get();
    return nullptr;
}

void GameManager::JumpStart() {
    if (Jump == 2) return;  // one flight at a time
    Jump = 1;
    JumpingDo();
}

void GameManager::JumpLaunch(float z) {
    jumpAdd = 0;
    Jump = 2;
    float mid = j_Pos.x + (j_Pos.y - j_Pos.x) * 0.5f;
    if (!LastJump) {
        SetKeys(aJumpCurve, {{j_Pos.x, 0, 0, 0.1f}, {mid, 1, 0, 0}, {j_Pos.y, 0, -0.14f, 0}});
        if (j_Pos.y - j_Pos.x > 30) moveBoost = FarJump_MoveBoost;
        if (Log::Listening())
            Log::Info("jumpDist: " + Num(j_Pos.y - j_Pos.x) + " -start " + Num(j_Pos.x) + " -end " + Num(j_Pos.y));
        return;
    }
    noHit_Force = true;
    if (!pEndCam.empty() && pEndCam[0]) {
        GameObject& endCam = *pEndCam[0];
        const Camera* cam = endCam.GetComponent<Camera>();
        StartRoutine(CamRePos_e(endCam.LocalEulerAngles(), endCam.LocalPosition(), cam ? cam->fieldOfView : FovOrig));
    }
    varFloat = (move_targetSpeed - move_Limits.x) / move_SpeedSub;
    float s = Clamp(varFloat, 0.0f, 14.0f);
    Audio::Charge(s / 14.0f);
    Audio::Vibrate(Haptic::Light);
    j_Pos.x = z;
    if (GameObject* field = RewardField()) {
        noRewardField = false;
        j_Pos.y = endLand_PosOffset + (field->Position().z + endLand_Spacing * s);
    } else {
        // Nothing to land on: come down just past the finish; the reward routine
        // then ends the level without an award instead of searching forever.
        noRewardField = true;
        j_Pos.y = std::max(z, finDist) + endLand_PosOffset;
        Log::Error("No reward field: final jump lands at " + Num(j_Pos.y) + " with no award");
    }
    mid = j_Pos.x + (j_Pos.y - j_Pos.x) * 0.5f;
    if (Log::Listening()) Log::Info("Jpos:" + Num(j_Pos.x) + " - " + Num(j_Pos.y) + " -- " + Num(varFloat));
    float k = Clamp(s * 0.5f, 1.0f, 100.0f);
    SetKeys(aJumpCurve, {{j_Pos.x, 0, 0, 0.05f / k}, {mid, 1, 0, 0}, {j_Pos.y, 0, -0.05f / k, 0}});
}

// Returns false when the flight ended the run (a crash on top of something).
bool GameManager::JumpFlight(float z) {
    if (Char2Mat) Char2Mat->renderQueue = 3000;
    if (Char1Mat) Char1Mat->renderQueue = 3001;
    if (Char1Mat) Char1Mat->SetFloat("_ZWrite2", 0);
    if (Char2Mat) Char2Mat->SetFloat("_ZWrite2", 0);
    if (LastJump) moveBoost = Lerp(moveBoost, LastJump_Speed, Time::DeltaTime());
    float arc = aJumpCurve.Evaluate(z);
    JumpPivot->SetLocalPosition(Vec3(0, Lerp(0.0f, JumpHeight + JumpHeightAdd, arc), 0));
    float progress = InverseLerp(j_Pos.x, j_Pos.y, z);
    float alpha = aTrailJump.Evaluate(progress);
    SetAlpha(Char1Mat, alpha);
    SetAlpha(Char2Mat, alpha);

    // Both: low enough, and past the landing z (a high arc past it keeps flying).
    bool touched = JumpPivot->Position().y < 1 && z / j_Pos.y > 1;
    jumpAdd = progress;
    if (touched) {
        Jump = 3;
        if (LastJump) {
            GroundSplashes(LastSplash_OffDelay);
            ClearTrail(PaintP1);
            ClearTrail(PaintP2);
        } else {
            noHit_Force = false;
            noHit_Timer = 0;
            if (finDist - z > 15 && Char1M && !Physics::Raycast(Char1M->Position(), kDown, 5, kAllLayers)) {
                // Came down beside the track.
                c_HP = 0;
                HP_Hit(true);
                Jump = 0;
                return true;
            }
            GroundSplashes(Splashes_OffDelay);
            ClearTrail(PaintP1);
            ClearTrail(PaintP2);
        }
    }
    if (!touched && finDist - z > 5 && Char1M) {
        std::optional<RayHit> h = Physics::Raycast(Char1M->Position(), kDown, 0.5f, ObstLayers);
        hitObs = h ? *h : RayHit{};
        if (h && z / j_Pos.y > 0.5f && h->point.y > 0.2f) {
            // Came down on top of something.
            if (Log::Listening()) Log::Info("Fly HIt: " + h->Name());
            c_HP = 0;
            HP_Hit(false);
            Jump = 0;
            return false;
        }
    }
    return true;
}

void GameManager::JumpTouchdown(float z) {
    SquishAdd = 0;
    Jump = 4;
    Audio::Vibrate(Haptic::Medium);
    if (Char2Mat) Char2Mat->renderQueue = 3001;
    if (Char1Mat) Char1Mat->SetFloat("_ZWrite2", 1);
    if (Char2Mat) Char2Mat->SetFloat("_ZWrite2", 1);
    if (!LastJump) {
        moveBoost = 0;
        // From here jumpAdd times the squish: the trails fade back in over 0.5 s
        // and the squish lasts at least 0.9 s (flight left it at 1).
        jumpAdd = 0;
        return;
    }
    j_Pos.x = z;
    j_Pos.y = j_Pos.x + GameRandom().Range(LastBounce_Distance.x, LastBounce_Distance.y);
    float mid = j_Pos.x + (j_Pos.y - j_Pos.x) * 0.5f;
    SetKeys(aJumpCurve, {{j_Pos.x, 0, 0, 0.5f}, {mid, LastBounce_Height, 0, 0}, {j_Pos.y, 0, -0.5f, 0}});
}

void GameManager::JumpSquish(float z) {
    float dt = Time::DeltaTime();
    if (LastJump) {
        // The bounce: brake, hop once, stop where it lands.
        moveBoost = -(MoveSpeed * LastBounce_Speed);
        float c = aJumpCurve.Evaluate(z);
        JumpPivot->SetLocalPosition(Vec3(0, c * Clamp01(c), 0));
        float alpha = aTrailJump.Evaluate(InverseLerp(j_Pos.x, j_Pos.y, z));
        SetAlpha(Char1Mat, alpha);
        SetAlpha(Char2Mat, alpha);
        jumpAdd = 1;
        if (JumpPivot->Position().y < 1 && z / j_Pos.y > 1) {
            Jump = 5;
            GroundSplashes(0);
        }
        return;
    }
    jumpAdd += dt * (JumpSpeedAdd != 0 ? JumpSpeedAdd : 1.0f);
    float arc = aJumpCurve.Evaluate(Clamp01(jumpAdd));
    JumpPivot->SetLocalPosition(Vec3(0, Lerp(0.0f, JumpHeight + JumpHeightAdd, arc), 0));
    SetAlpha(Char1Mat, Clamp01(jumpAdd * 2));
    SetAlpha(Char2Mat, Clamp01(jumpAdd * 2));
    SquishAdd += dt * SquishSpeed;
    SquashBalls(Vec3::One() + (SquishScale1 - Vec3::One()) * Clamp01(aSquishCurve.Evaluate(SquishAdd / 10)));
    if (SquishAdd > 10 && jumpAdd > 0.9f) {
        jumpAdd = 0;
        Jump = 5;
    }
}

void GameManager::JumpSettle() {
    JumpHeightAdd = 0;
    JumpSpeedAdd = 0;
    JumpPivot->SetLocalPosition(Vec3::Zero());
    SquashBalls(Vec3::One());
    jumpAdd += Time::DeltaTime();
    if (jumpAdd <= 0.9f) return;
    jumpAdd = 0;
    Jump = 6;
    if (LastJump) {
        // The bounce left jumpAdd at 1, so this runs in one step and only once.
        noHit_Force = false;
        Moving = -2;
        noHit_Timer = 0;
        StartRoutine(RewardCalc());
    }
}

void GameManager::SquashBalls(Vec3 scale) {
    // Mesh scales about the ball's centre, which would lift the foot off the road as
    // the ball flattens. Spin drops by the lost height, in Mesh's scaled units, so the
    // squash presses the ball onto the road; PaintP stays put, and with it the paint.
    const float drop = scale.y > 0 ? BallRadius * (1 - scale.y) / scale.y : 0;
    for (const Ref<GameObject>* mesh : {&Mesh1, &Mesh2})
        if (*mesh) (*mesh)->SetLocalScale(scale);
    for (const Ref<GameObject>* spin : {&SpinChar1, &SpinChar2})
        if (*spin) (*spin)->SetLocalPosition(Vec3{0, -drop, 0});
}

void GameManager::JumpingDo() {
    if (!PlayerPivot || !JumpPivot) return;
    float z = PlayerPivot->Position().z;
    if (Jump == 1) JumpLaunch(z);
    if (Jump == 2 && !JumpFlight(z)) return;
    if (Jump == 3) JumpTouchdown(z);
    if (Jump == 4) JumpSquish(z);
    if (Jump == 5) JumpSettle();
    if (Jump == 6) Jump = 0;
}

void GameManager::GroundSplashes(float FadeTime) {
    if (!pSplashLand) return;
    float y = LastJump ? 0.27f : 0.1f;
    const Ref<GameObject>* chars[2] = {&Char1M, &Char2M};
    const MaterialRef* bodies[2] = {&Char1bMat, &Char2bMat};
    for (int i = 0; i < 2; ++i) {
        const Ref<GameObject>& ch = *chars[i];
        if (!ch) continue;
        Vec3 at = ch->Position();
        GameObject* splash = SplashPool.Take(*pSplashLand, Vec3(at.x, y, at.z + 0.15f), Quat::Identity(), BG_Parent.Get());
        splash->SetLocalEulerAngles(Vec3(90, static_cast<float>(GameRandom().Range(0, 360)), 0));
        float f = GameRandom().Range(gSplash_ScaleRandom.x, gSplash_ScaleRandom.y);
        splash->SetLocalScale(Vec3(f, f, 1));
        GameObject* decal = splash->Child(0);
        if (!decal) continue;
        const MaterialRef& body = *bodies[i];
        if (auto* mr = decal->GetComponent<MeshRenderer>(); mr && body) {
            if (MaterialRef m = mr->Material()) {
                m->SetColor(body->GetColor());
                m->SetColor("_EmissionColor", body->GetColor("_EmissionColor"));
                m->renderQueue = 3002;
            }
        }
        // The template carries the fade switched off: a pooled copy keeps its parts.
        if (auto* fade = decal->GetComponent<FadeObj>()) {
            fade->FadeTime = FadeTime;
            fade->SetEnabled(FadeTime > 0);
        } else if (FadeTime > 0) {
            decal->AddComponent<FadeObj>()->FadeTime = FadeTime;
        }
        decal->SetActive(true);
    }
}

Routine GameManager::fJump_PowerBar() {
    if (fJump_Fill) {
        fJump_Fill->fillAmount = 0;
        fJump_Fill->color = fJump_PowColors.Evaluate(0);
    }
    float v = 0;
    for (;;) {
        float dt = Time::DeltaTime();
        // The speed level over 12: with the usual limits the bar tops out near 0.7.
        float target = Clamp01(((move_targetSpeed - move_Limits.x) / move_SpeedSub) / 12);
        if (fJump_Fill) {
            fJump_Fill->fillAmount = Lerp(fJump_Fill->fillAmount, target, dt * Powerbar_LerpSpeed);
            fJump_Fill->color = fJump_PowColors.Evaluate(fJump_Fill->fillAmount);
        }
        if (CoolShow < 3) {
            v += dt;
            if (fJump_PowBar) fJump_PowBar->alpha = Clamp01(v);
        } else {
            v = Clamp01(v - dt);
            if (fJump_PowBar) fJump_PowBar->alpha = v;
            if (v <= 0) {
                if (fJump_PowBar) fJump_PowBar->alpha = 0;
                co_return;
            }
        }
        co_await NextFrame{};
    }
}

}  // namespace tints
