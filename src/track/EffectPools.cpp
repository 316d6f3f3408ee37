// The effect copies a run uses, made at each level reset: enough for the busiest stretch
// of the stored levels with room to spare (a wall of eight coin rows puts up to 64 "+1"
// at once). A pool that runs dry clones more, and keeps them.
#include "game/GameManager.h"
#include "platform/Material.h"

namespace tints {

namespace {
constexpr int kOneUps = 72, kPraise = 4, kSplashes = 16, kLandings = 2, kConfetti = 1;
}  // namespace

void GameManager::FillEffectPools() {
    if (OneUp && Canvas) OneUpPool.Fill(*OneUp, kOneUps, Canvas.Get());
    if (Cool_Pref && Canvas) CoolPool.Fill(*Cool_Pref, kPraise, Canvas.Get());
    if (pSplashLand && BG_Parent) {
        SplashPool.Fill(*pSplashLand, kSplashes, BG_Parent.Get());
        // The decal is tinted through its own material: made now, not at the landing.
        SplashPool.ForEachWaiting([](GameObject& splash) {
            if (GameObject* decal = splash.Child(0))
                if (auto* mr = decal->GetComponent<MeshRenderer>()) mr->Material();
        });
    }
    if (pFinish.size() > 1 && pFinish[1] && BG_Parent) LandPool.Fill(*pFinish[1], kLandings, BG_Parent.Get());
    if (pFinish.size() > 2 && pFinish[2] && Canvas) AwardPool.Fill(*pFinish[2], kLandings, Canvas.Get());
    if (pConfettiCam && UI_Cam) ConfettiPool.Fill(*pConfettiCam, kConfetti, UI_Cam.Get());
}

}  // namespace tints
