// What the pair runs into and what it costs: the forward rays, running off the
// track, the reward ray of the final jump, lives and shield, cracked and broken
// shells, and coin pick-up.
#include <cmath>
#include <string>

#include "audio/Audio.h"
#include "game/GameManager.h"
#include "game/TextUtil.h"
#include "platform/Camera.h"
#include "platform/Log.h"
#include "platform/Math.h"
#include "platform/Physics.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "track/NameRules.h"

namespace tints {

namespace {

constexpr Vec3 kForward{0, 0, 1};
constexpr Vec3 kRight{1, 0, 0};
constexpr Vec3 kDown{0, -1, 0};

bool Counted(const GameObject* obj) { return obj && obj->HasMark(marks::kCoinCounted); }

void MarkCounted(GameObject* obj) {
    if (obj) obj->AddMark(marks::kCoinCounted);
}

void ApplyShellMaterial(GameObject& shell, const MaterialRef& body) {
    for (const auto& piece : shell.Children())
        if (auto* mr = piece->GetComponent<MeshRenderer>()) mr->SetSharedMaterial(body);
}

}  // namespace

void GameManager::ObstacleChk() {
    if (noHit_Timer > 0 || noHit_Force || IntroAnim <= 8) {
        noHit_Timer -= Time::DeltaTime();
        return;
    }
    if (!Char1M) return;
    const Vec3 p = Char1M->Position();
    const float fromFinish = finDist - PairZ();

    const Vec3 back = p - kForward * 0.3f;
    const Vec3 origins[3] = {back + kRight * Obst_SideDist, back - kRight * Obst_SideDist, back};
    std::optional<RayHit> hit;
    for (const Vec3& o : origins) {
        hit = Physics::Raycast(o, kForward, Obst_RayLenght, ObstLayers);
        if (hit) break;
    }
    hitObs = hit ? *hit : RayHit{};
    if (hit) {
        const std::string& name = hit->Name();
        if (Contains(name, names::kObstacle)) {
            if (Log::Listening()) Log::Info("obstHit: " + name + " -fDist " + Num(fromFinish));
            // One obstacle costs once, however many steps the rays touch it; none near the finish.
            Vec3 at = hit->object->Position();
            if (at != tempObst && fromFinish > 10) {
                tempObst = at;
                HP_Hit(false);
            }
        } else {
            bool block = Contains(name, names::kRewardBlock);
            bool coin = Contains(name, names::kCoin);
            if (block) {
                noHit_Timer = 100;
                RewardLand(names::Without(name, names::kRewardBlock));
            }
            if (coin) CoinCollect(hit->object.Get());
            if (!block && !coin) HP_Hit(false);
        }
    }

    if (!LastJump && (Jump == 0 || Jump >= 4)) {
        // Running off the track; near the finish the final jump takes over. A level
        // with no track has no finish (finDist -1) and falls as soon as it runs.
        const bool nearFinish = finDist >= 0 && fromFinish <= 15;
        if (!nearFinish && noHit_Timer < 0.1f && !Physics::Raycast(p, kDown, 5, kAllLayers)) {
            c_HP = -1;
            HP_Hit(true);
        }
    }
    if (LastJump && (Jump == 0 || Jump >= 3)) {
        std::optional<RayHit> under = Physics::Raycast(p, kDown, 2, ObstLayers);
        hitObs = under ? *under : RayHit{};
        if (under && Contains(under->Name(), names::kRewardBlock))
            RewardLand(names::Without(under->Name(), names::kRewardBlock));
    }
}

void GameManager::HP_Hit(bool fall) {
    c_HP -= 1;
    noHit_Timer = AfterHitShiled_Time;
    if (!fall && c_HP >= 0) {
        Audio::Play(Sfx::Hit);
        Audio::Vibrate(Haptic::Medium);
        if (Char1bMat) Char1bMat->SetTexture("_MainTex", CrackTex);
        if (Char2bMat) Char2bMat->SetTexture("_MainTex", CrackTex);
        NoHitBlink_R.Stop();
        NoHitBlink_R = StartRoutine(NoHit_Blink());
        return;
    }
    if (!fall) {
        Audio::Play(Sfx::ShellBreak);
        Audio::Vibrate(Haptic::Heavy);
        if (PlayerPivot) {
            Vec3 at = PlayerPivot->Position();
            PlayerPivot->SetPosition(Vec3(at.x, 0.3f, at.z));
        }
        for (const Ref<GameObject>* spin : {&SpinChar1, &SpinChar2})
            if (*spin && (*spin)->Child(0)) (*spin)->Child(0)->SetActive(false);
        // The first character wears the second template's shell and the other way round.
        BreakShell(SpinChar1.Get(), BrokenSphere2.Get(), ShellPool2, Char1bMat);
        BreakShell(SpinChar2.Get(), BrokenSphere1.Get(), ShellPool1, Char2bMat);
        Invoke("Assign_brokenMats", [this] { Assign_brokenMats(); }, 0.1f);
        Invoke("Assign_brokenMats", [this] { Assign_brokenMats(); }, 1.0f);
    }
    // The run ends: physics takes the pair, the continue point moves back.
    CanControl = false;
    tempPos.z -= Gameover_BackOffset;
    if (JumpPivot) {
        auto* body = JumpPivot->GetComponent<Rigidbody>();
        if (!body) body = JumpPivot->AddComponent<Rigidbody>();
        body->isKinematic = false;
        body->AddForce(kForward * MoveSpeed * 1000);
    }
    if (fall) {
        // A crash has its shells; a fall would pass in silence before the offer.
        FallShake_R.Stop();
        FallShake_R = StartRoutine(FallShake());
        if (Char1Mat) Char1Mat->renderQueue = 2002;
        if (Char2Mat) Char2Mat->renderQueue = 2002;
        if (Char1bMat) Char1bMat->renderQueue = 1999;
        if (Char2bMat) Char2bMat->renderQueue = 1999;
    }
    GameOver = 2;
}

void GameManager::BreakShell(GameObject* spin, GameObject* shellTemplate, ObjectPool& shells,
                             const MaterialRef& body) {
    if (!spin) return;
    Vec3 spawn = spin->Position();
    if (GameObject* old = spin->FindChild(names::kBroken)) {
        // Renaming frees "broken" now; the old shell only goes at the end of the frame.
        old->SetName(std::string(names::kBroken) + "1");
        GameObject::Destroy(old);
        spawn += Vec3(0, 0.1f, 0);
    }
    if (!shellTemplate) return;
    GameObject* shell = shells.Take(*shellTemplate, spawn, spin->Rotation(), spin);
    shell->SetName(std::string(names::kBroken));
    if (body) ApplyShellMaterial(*shell, body);
    shell->SetActive(true);
}

void GameManager::Assign_brokenMats() {
    if (!SpinChar1 || !SpinChar2) return;
    GameObject* b1Shell = SpinChar1->FindChild(names::kBroken);
    GameObject* b2Shell = SpinChar2->FindChild(names::kBroken);
    if (!b1Shell || !b2Shell) return;
    if (Char1bMat) ApplyShellMaterial(*b1Shell, Char1bMat);
    if (Char2bMat) ApplyShellMaterial(*b2Shell, Char2bMat);
}

Routine GameManager::FallShake() {
    GameObject* cam = mCam ? mCam->Child(0) : nullptr;
    if (!cam) co_return;
    const Vec3 home = cam->LocalPosition();
    // Not random: the game's random numbers stay as they were, and a replay shakes alike.
    for (float t = 0; t < kFallShakeSeconds; t += Time::DeltaTime()) {
        const float size = kFallShakeSize * (1 - t / kFallShakeSeconds);
        cam->SetLocalPosition(home + Vec3(std::sin(t * 71) * size, std::sin(t * 53 + 1) * size * 0.7f, 0));
        co_await NextFrame{};
    }
    cam->SetLocalPosition(home);
}

Routine GameManager::NoHit_Blink() {
    // The shells flash while the shield holds, then the hurt layer fades out.
    const float a1 = Char1bMat ? Char1bMat->GetColor().a : 1.0f;
    const float a2 = Char2bMat ? Char2bMat->GetColor().a : 1.0f;
    float g = 0;
    while (noHit_Timer > 0 && GameOver == 0) {
        g += Time::DeltaTime() * NoHit_BlinkSpeed;
        float k = std::fabs(std::sin(g));
        for (const MaterialRef* m : {&Char1bMat, &Char2bMat}) {
            if (!*m) continue;
            Color c = (*m)->GetColor();
            c.a = Lerp(m == &Char1bMat ? a1 : a2, 0.0f, k);
            (*m)->SetColor(c);
        }
        co_await NextFrame{};
    }
    for (const MaterialRef* m : {&Char1bMat, &Char2bMat}) {
        if (!*m) continue;
        Color c = (*m)->GetColor();
        c.a = m == &Char1bMat ? a1 : a2;
        (*m)->SetColor(c);
    }
    float w = 1;
    while (w > 0 && ColorLerpSpeed > 0) {
        w = std::fmax(0.0f, w - Time::DeltaTime() * ColorLerpSpeed);
        if (mAnim) mAnim->SetLayerWeight(1, w);
        co_await NextFrame{};
    }
}

void GameManager::CoinCollect(GameObject* CoinObj) {
    if (!CoinObj) return;
    // The controller may sit up to three levels down the child-0 chain.
    GameObject* animated = CoinObj;
    for (int i = 0; i < 3 && animated && !animated->GetComponent<Animator>(); ++i) animated = animated->Child(0);
    if (Counted(CoinObj) || Counted(animated)) return;
    MarkCounted(CoinObj);
    Audio::Coin();
    Audio::Vibrate(Haptic::Light);
    MarkCounted(animated);

    if (animated)
        if (auto* a = animated->GetComponent<Animator>()) a->CrossFade(coinA_Pick, coin_AnimCrossFade);
    if (OneUp && Canvas) {
        GameObject* popup = OneUpPool.Take(*OneUp, Canvas.Get());
        Vec3 vp{0.5f, 0.5f, 0};
        if (const Camera* cam = Camera::Main()) vp = cam->WorldToViewportPoint(CoinObj->Position());
        Vec2 size = UI::RectOf(*Canvas).Size();
        popup->SetLocalPosition(Vec3(vp.x * size.x - size.x * 0.5f, vp.y * size.y - size.y * 0.5f, 0));
    }
    CoinsTotal = SaturatingAdd(CoinsTotal, coin_PickAdd);
    CoinsPicked = SaturatingAdd(CoinsPicked, coin_PickAdd);
    if (coins_Text) coins_Text->text = std::to_string(CoinsTotal);
}

}  // namespace tints
