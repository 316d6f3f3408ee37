// How a level (re)starts: reset, continue after a failed run, advance.
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "ads/AdsDisplay.h"
#include "analytics/AnalyticsTracker.h"
#include "game/GameManager.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Trail.h"
#include "screens/UI_Objs.h"

namespace tints {

namespace {

void SetLocalPos(const Ref<GameObject>& obj, Vec3 p) {
    if (obj) obj->SetLocalPosition(p);
}
void ClearTrail(const Ref<GameObject>& holder) {
    if (!holder) return;
    if (TrailRenderer* t = holder->GetComponent<TrailRenderer>()) t->Clear();
}
void MakeKinematic(const Ref<GameObject>& obj, bool addIfMissing) {
    if (!obj) return;
    Rigidbody* body = obj->GetComponent<Rigidbody>();
    if (!body && addIfMissing) body = obj->AddComponent<Rigidbody>();
    if (body) body->isKinematic = true;
}

}  // namespace

float GameManager::ProgressFraction() const {
    float f = PairZ() / finDist;
    // finDist 0 would give NaN at z 0; the marker then stays at the start.
    return std::isnan(f) ? 0.0f : Clamp01(f);
}

void GameManager::PlaceProgressMarker() {
    if (!progress_point) return;
    Vec3 p = progress_point->LocalPosition();
    p.x = Lerp(progressRange.x, progressRange.y, ProgressFraction());
    progress_point->SetLocalPosition(p);
}

void GameManager::ApplyStartColours() {
    if (startMat_Trail) {
        for (const MaterialRef& m : {Char1Mat, Char2Mat}) {
            if (!m) continue;
            m->SetColor(startMat_Trail->GetColor());
            m->SetColor("_EmissionColor", startMat_Trail->GetColor("_EmissionColor"));
        }
    }
    if (startMat) {
        for (const MaterialRef& m : {Char1bMat, Char2bMat}) {
            if (!m) continue;
            m->SetColor(startMat->GetColor());
            m->SetColor("_EmissionColor", startMat->GetColor("_EmissionColor"));
        }
    }
    for (const MaterialRef& m : {Char1Mat, Char2Mat, Char1bMat, Char2bMat})
        if (m) m->SetFloat("_Glossiness", 0);
}

void GameManager::LvlReset() {
    Ads::AdsDisplay* ads = Ads::AdsDisplay::instance.Get();
    if (ads) ads->rewardCount = 0;
    PowerBar.Stop();
    FallShake_R.Stop();  // the reset puts the camera back itself
    moveBoost = 0;
    ar_MissCount_Level = 0;
    CoolShow = 0;
    timerCount = 0;
    MakeKinematic(JumpPivot, true);

    GameOver = 0;
    Jump = 0;
    LvlTimer = 0;
    finRoadDist = -1;
    finDist = -1;
    IntroAnim = -1;
    Moving = -1;
    Score_S = 0;
    Distance_S = 0;
    if (ScoreT) ScoreT->text = "0";
    CoinsPicked = 0;

    btnPress = 0;
    sineAdd = 0;
    LerpPos = 0;
    noHit_Force = false;
    dir = false;
    OndulateStep = 0;
    // The pair starts on the centre line: a crossing seen before this level began
    // must not count in it, so a retried level plays like its first attempt.
    crossSide = 0;
    sineColor = 0;
    pId = 0;
    cId = 0;
    eId = 0;
    tempObst = Vec3{};
    LastJump = false;
    camFollowGradeAdd = 0;

    if (fJump_PowBar) fJump_PowBar->alpha = 0;
    if (fJump_Fill) {
        fJump_Fill->fillAmount = 0;
        fJump_Fill->color = fJump_PowColors.Evaluate(0);
    }
    if (ads) {
        ads->rewardCount = 0;
        ads->rewardCall = 0;
    }

    // The start speed grows with the level, within its clamp.
    MoveSpeed = Clamp(MoveSpeed_or + MoveSpeed_LevelAdd * static_cast<float>(Level) - MoveSpeed_LevelAdd,
                      moveAdd_Limits.x, moveAdd_Limits.y);
    if (!demoBuild) move_Limits.x = MoveSpeed;
    move_targetSpeed = MoveSpeed;
    CanControl = false;

    if (mAnim) {
        mAnim->SetBool("moveOn", false);
        mAnim->SetFloat("Blend", 0);
        mAnim->SetFloat("Offset", 0);
        mAnim->SetFloat("IntroPass", 0);
        mAnim->Play("Start");
    }
    RenderQ();

    if (PlayerPivot) {
        Vec3 p = PlayerPivot->Position();
        PlayerPivot->SetPosition(Vec3{p.x, 0.25f, StartPos});
        PlayerPivot->SetLocalRotation(Quat::Identity());
    }
    if (JumpPivot) {
        JumpPivot->SetLocalPosition(Vec3{});
        JumpPivot->SetLocalRotation(Quat::Identity());
    }
    for (const Ref<GameObject>* t : {&Char1, &Char2, &Char1M, &Char2M})
        SetLocalPos(*t, Vec3{});
    // A restart in the middle of a landing squash would keep the ball flat.
    SquashBalls(Vec3::One());
    SetLocalPos(PaintP2, Vec3{0, 0.01f, 0});
    SetLocalPos(PaintP1, Vec3{0, -0.01f, 0});
    if (SpinChar1) SpinChar1->SetLocalRotation(Quat::Identity());
    if (SpinChar2) SpinChar2->SetLocalRotation(Quat::Identity());

    ClearTrail(PaintP1);
    ClearTrail(PaintP2);
    if (StencilM1) StencilM1->SetActive(true);
    if (StencilM2) StencilM2->SetActive(true);
    if (IntroTrail_L) IntroTrail_L->fillAmount = 0;
    if (IntroTrail_R) IntroTrail_R->fillAmount = 0;

    ApplyStartColours();
    if (Char1Mat) Char1Mat->renderQueue = 3001;
    if (Char2Mat) Char2Mat->renderQueue = 3001;

    if (mCam) {
        mCam->SetRotation(camRots.empty() ? Quat::Identity() : Quat::Euler(camRots.front()));
        Vec3 p = mCam->Position();
        mCam->SetPosition(Vec3{p.x, p.y, 0});
        if (GameObject* cam = mCam->Child(0)) {
            cam->SetLocalPosition(cam_defPos);
            cam->SetLocalEulerAngles(cam_defRot);
        }
    }
    camId = -1;

    // A restart from any moment (the debug key during an offer, say) starts from a
    // clean canvas: a screen left up would go on acting on the new run.
    RemoveScreens();
    if (UI_Objs* screen = CloneScreen()) screen->Intro_UI();

    if (BG_Parent) {
        BG_Parent->SetActive(false);
        GameObject::Destroy(BG_Parent.Get());
        BG_Parent.Reset();
    }
    List_BgPannels.clear();
    List_EnvirPanels.clear();

    BgInit();
    // A slope asked for on the last row has no row to stand on. Kept, it would land
    // on the next track built here, and a retried level would differ from its first go.
    if (!tempStr.empty()) {
        Log::Warning("Slope request " + tempStr + " on the level's last row has no row after it: dropped");
        tempStr = "";
    }
    // Without a single panel there is no finish to reach: the run falls at its start
    // (ObstacleChk) and the level fails, instead of running over the void forever.
    if (List_BgPannels.empty()) Log::Error("LvlRes: level " + Num(Level) + " has no track; the run fails at its start");
    HP_Reset();
    FillEffectPools();

    PlaceProgressMarker();
    if (progress_LvlC) progress_LvlC->text = std::to_string(Level);
    if (progress_LvlN) progress_LvlN->text = std::to_string(static_cast<int64_t>(Level) + 1);

    Log::Info("LvlRes");
    AnalyticsTracker::TrackLevelStart(Level);
}

void GameManager::HP_Reset() {
    c_HP = HP;
    if (Char1bMat) Char1bMat->SetTexture("_MainTex", nullptr);
    if (Char2bMat) Char2bMat->SetTexture("_MainTex", nullptr);
    for (const Ref<GameObject>* spin : {&SpinChar1, &SpinChar2}) {
        GameObject* s = spin->Get();
        if (!s) continue;
        // Renamed first: destruction waits for the frame's end, and a hit later in
        // this frame must find the name "broken" free.
        if (GameObject* broken = s->FindChild("broken")) {
            broken->SetName(broken->Name() + "1");
            GameObject::Destroy(broken);
        }
        if (GameObject* shell = s->Child(0)) shell->SetActive(true);
    }
}

void GameManager::LvlContinue() {
    moveBoost = 0;
    MakeKinematic(JumpPivot, false);
    Log::Info("LvlContinue");
    Ads::AdsDisplay* ads = Ads::AdsDisplay::instance.Get();
    if (ads) ads->rewardCount = 1;
    LvlRes = false;
    GameOver = 0;
    HP_Reset();

    btnPress = 0;
    moveOn = false;
    noHit_Force = false;
    Moving = -1;
    noHit_Timer = 2;
    tempObst = Vec3{};
    RenderQ();

    if (PlayerPivot) {
        PlayerPivot->SetPosition(Vec3{tempPos.x, 0.25f, tempPos.z - 5});
        PlayerPivot->SetLocalRotation(Quat::Identity());
    }
    if (JumpPivot) {
        JumpPivot->SetLocalPosition(Vec3{});
        JumpPivot->SetLocalRotation(Quat::Identity());
    }
    ClearTrail(PaintP1);
    ClearTrail(PaintP2);
    ApplyStartColours();

    if (UI_Objs* screen = CloneScreen()) screen->Intro_UI();
    if (mCam && PlayerPivot) mCam->SetPosition(PlayerPivot->Position());
    PlaceProgressMarker();
    CanControl = true;
    AnalyticsTracker::TrackLevelContinue(Level, PairZ() / finDist, Distance_S, hitObs.Name());
}

void GameManager::NextLevel() {
    if (Level < INT_MAX) Level += 1;
    Engine& engine = Engine::Current();
    engine.LoadScene(engine.SceneName());
}

}  // namespace tints
