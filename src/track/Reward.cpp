// The end of a level: after the final bounce the reward routine looks down for a
// reward block, the landing awards its coins and saves progress, and the completed
// screen follows after a delay.
#include <string>

#include "audio/Audio.h"
#include "game/GameManager.h"
#include "game/TextUtil.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Math.h"
#include "platform/Physics.h"
#include "platform/PreferenceStore.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "track/NameRules.h"

namespace tints {

Routine GameManager::RewardCalc() {
    float t = 0;
    while (t < HappyEnd_Delay) {
        t += Time::DeltaTime();
        co_await NextFrame{};
    }
    if (noRewardField || !RewardField()) {
        Log::Error("No reward block: the level has no reward field; it ends without an award");
        RewardLand("");
        co_return;
    }
    // The pair stands still now, so a search that keeps failing would fail forever.
    float searched = 0;
    for (;;) {
        if (PlayerPivot) {
            Vec3 from = PlayerPivot->Position() + Vec3(0, 1, 0) + Vec3(0, 0, 2);
            std::optional<RayHit> h = Physics::Raycast(from, Vec3(0, -1, 0), 50, ObstLayers);
            hitObs = h ? *h : RayHit{};
            if (h) {
                const std::string& name = h->Name();
                if (name == names::kBuggyBall) {
                    Log::Error("rewardCol: BUG " + name);
                } else {
                    if (Log::Listening()) Log::Info("rewardCol: " + name);
                    if (Contains(name, names::kRewardBlock)) {
                        Invoke("EndConfetti_Spawn", [this] { EndConfetti_Spawn(); }, Confetti_Delay);
                        RewardLand(names::Without(name, names::kRewardBlock));
                        co_return;
                    }
                }
            }
        }
        searched += Time::DeltaTime();
        if (searched >= RewardSearch_Time) {
            Log::Error("No reward block: none under the pair after " + Num(RewardSearch_Time) +
                       " s; the level ends without an award");
            RewardLand("");
            co_return;
        }
        co_await NextFrame{};
    }
}

void GameManager::RewardLand(const std::string& CoinsCount) {
    // Both the reward ray and the reward routine may find a block: the first landing wins.
    if (CoolShow >= 3) return;
    CoinsCurrent = 0;
    noHit_Force = true;
    CoolShow = 3;
    int award = 0;
    if (ParseInt32(CoinsCount, award)) CoinsCurrent = award;
    CoinsTotal = SaturatingAdd(CoinsTotal, CoinsCurrent);
    if (coins_Text) coins_Text->text = std::to_string(CoinsTotal);
    Audio::Landing(CoinsCurrent);
    Audio::Vibrate(Haptic::Medium);
    if (SaveLoad && Engine::Current().prefs) {
        // One commit: a crash never leaves the new coins beside the old level.
        PreferenceStore& prefs = *Engine::Current().prefs;
        PreferenceStore::Transaction landing(prefs);
        prefs.SetInt(CoinsKey(), CoinsTotal);
        prefs.SetInt(LevelKey(), SaturatingAdd(Level, 1));
        landing.Commit();
    }
    Moving = -2;
    moveOn = false;
    CanControl = false;
    Vec3 at = PlayerPivot ? PlayerPivot->Position() : Vec3{};
    if (pFinish.size() > 1 && pFinish[1])
        LandPool.Take(*pFinish[1], Vec3(at.x, 0.6f, at.z), Quat::Euler(0, 0, 0), BG_Parent.Get());
    if (pFinish.size() > 2 && pFinish[2] && Canvas) {
        GameObject* label = AwardPool.Take(*pFinish[2], Canvas.Get());
        if (auto* text = label->GetComponent<TextLabel>()) text->text = "+" + std::to_string(CoinsCurrent);
    }
    Invoke("HappyEnd", [this] { HappyEnd(); }, HappyEnd_Delay);
}

void GameManager::EndConfetti_Spawn() {
    if (!pConfettiCam || !UI_Cam) return;
    GameObject* confetti = ConfettiPool.Take(*pConfettiCam, UI_Cam.Get());
    confetti->SetLocalPosition(Vec3::Zero());
    confetti->SetLocalEulerAngles(Vec3::Zero());
}

void GameManager::HappyEnd() { GameOver = 1; }

void GameManager::BadEnd() { GameOver = 2; }

}  // namespace tints
