// The effect copies a run uses, and the spare paint textures, material copies and
// collider room, made at each level reset: enough for the busiest stretch of the stored
// levels with room to spare (a wall of eight coin rows puts up to 64 "+1" at once), and
// material copies for every arch the track has. A pool that runs dry clones more, and
// keeps them.
#include <algorithm>
#include <iterator>
#include <tuple>
#include <vector>

#include "game/GameManager.h"
#include "platform/Engine.h"
#include "platform/Material.h"
#include "platform/Paint.h"
#include "track/Spring_Jump.h"

namespace tints {

namespace {
constexpr int kOneUps = 72, kPraise = 4, kSplashes = 16, kLandings = 2, kConfetti = 1, kEndScreens = 1,
              kShells = 1;
// The busiest stored level paints 52 roads in one run.
constexpr int kPaintedRoads = 64;
// Renderers' own material copies made while the pair runs: those of every arch it passes
// (glow and tint), and a few for the rest. Never fewer than kOwnMaterials.
constexpr int kOwnMaterials = 64, kOtherOwnMaterials = 16;
// Sliding and rising obstacles pass through the cells beside their own.
constexpr int kMoversPerCell = 4;

// The most texels a side any road of the level can paint on.
int WidestPaint(const std::vector<std::vector<Ref<GameObject>>*>& sets) {
    int most = 0;
    std::vector<PaintableSurface*> surfaces;
    for (const auto* set : sets)
        for (const Ref<GameObject>& templ : *set) {
            if (!templ) continue;
            surfaces.clear();
            templ->GetComponentsInChildren(surfaces, true);
            for (const PaintableSurface* s : surfaces) most = std::max(most, s->resolution);
        }
    return most;
}
// The copies an arch makes as the pair passes it: every material of each arch piece's
// renderer (a group lights up all of its pieces).
int ArchMaterials(const GameObject& arch) {
    std::vector<Spring_Jump*> pieces;
    arch.GetComponentsInChildren(pieces, true);
    int n = 0;
    for (const Spring_Jump* piece : pieces)
        if (const auto* mr = piece->Object().GetComponent<MeshRenderer>())
            n += static_cast<int>(mr->SharedMaterials().size());
    return n;
}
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
    if (pFinish.size() > 1 && pFinish[1] && BG_Parent) {
        LandPool.Fill(*pFinish[1], kLandings, BG_Parent.Get());
        // The burst's rings fade through their own materials, made now.
        LandPool.ForEachWaiting([](GameObject& burst) {
            for (const auto& ring : burst.Children())
                if (auto* mr = ring->GetComponent<MeshRenderer>()) mr->Material();
        });
    }
    if (pFinish.size() > 2 && pFinish[2] && Canvas) AwardPool.Fill(*pFinish[2], kLandings, Canvas.Get());
    if (pConfettiCam && UI_Cam) ConfettiPool.Fill(*pConfettiCam, kConfetti, UI_Cam.Get());
    // The completed or failed screen: its panels keep what the run showed, so each copy
    // serves once (a second end in one run, after a continue, clones).
    if (UI_gOver && Canvas) {
        EndScreenPool.TakeOnce();
        EndScreenPool.Fill(*UI_gOver, kEndScreens, Canvas.Get());
    }
    // A crash's broken shells, one for each of the pair: each serves once, like a screen.
    for (auto [pool, templ, spin] : {std::tuple{&ShellPool1, &BrokenSphere1, &SpinChar2},
                                     std::tuple{&ShellPool2, &BrokenSphere2, &SpinChar1}})
        if (*templ && *spin) {
            pool->TakeOnce();
            pool->Fill(**templ, kShells, spin->Get());
        }
    int archMaterials = 0;
    for (size_t k = 0; k < std::size(ArchesBuilt) && k < pArch.size(); ++k)
        if (pArch[k] && ArchesBuilt[k] > 0) archMaterials += ArchesBuilt[k] * ArchMaterials(*pArch[k]);
    Material::KeepSpareInstances(std::max(kOwnMaterials, archMaterials + kOtherOwnMaterials));
    Engine::Current().MakeColliderRoom(ObstLayers, kMoversPerCell);
    Engine::Current().MakeSleepRoom();
    // Where nothing draws, surfaces make no texture to paint on.
    if (const int widest = WidestPaint({&pBG_Pannels, &pTrampolines, &pSlopeJump});
        widest > 0 && Engine::Current().sceneDrawn)
        PaintableSurface::KeepSpareTextures(kPaintedRoads, widest);
}

}  // namespace tints
