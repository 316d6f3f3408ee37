// Track assembly: every row of the level becomes clones along +z under BG_Parent,
// built once per level reset.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "audio/Audio.h"
#include "game/GameManager.h"
#include "game/TextUtil.h"
#include "platform/Camera.h"
#include "platform/Log.h"
#include "track/AnimPlay_AutoDelay.h"
#include "track/Spring_Jump.h"

namespace tints {

namespace {

// Bad level text must not build a track that takes minutes or gigabytes: past
// these limits the rest is dropped with a warning.
constexpr int kMaxTrackRows = 2000;
// The road token counts towards this limit: of a row with 250 tokens, the road token and the 199
// after it are used.
constexpr int kMaxRowTokens = 200;

// The direct child named exactly `name` (no path walking: tokens are plain names).
GameObject* DirectChild(const GameObject& obj, std::string_view name) { return obj.ChildNamed(name); }

// A panel clone's road mesh: the direct child named like its template.
GameObject* RoadMesh(const GameObject& panel) {
    // A clone is matched by its template's name, so the suffix is cut first: a panel called
    // "5(Clone)" looks for a child called "5". A name without the suffix is used as it is.
    std::string_view name = panel.Name();
    constexpr std::string_view kClone = "(Clone)";
    if (name.size() >= kClone.size() && name.substr(name.size() - kClone.size()) == kClone)
        name = name.substr(0, name.size() - kClone.size());
    return DirectChild(panel, name);
}

// The length of a panel in units of PanelSpacing. The scale comes from the road mesh where there
// is one, since that can differ from the scale of the panel around it.
float PanelScaleZ(const GameObject& panel) {
    GameObject* mesh = RoadMesh(panel);
    return mesh ? mesh->LocalScale().z : panel.LocalScale().z;
}

// Relies on the launcher sitting on the piece's first child. Null when there is no such child or
// it has no Spring_Jump, so callers test the result.
Spring_Jump* LauncherOf(const GameObject& piece) {
    GameObject* c0 = piece.Child(0);
    return c0 ? c0->GetComponent<Spring_Jump>() : nullptr;
}

// Entry k of a list of templates that `build`, where set, makes at their first use.
GameObject* BuiltOnUse(std::vector<Ref<GameObject>>& list, const std::function<GameObject*(size_t)>& build,
                       size_t k) {
    if (k >= list.size()) return nullptr;
    // The result is stored back in the list, so each entry is built once and later calls return
    // the same template. A build that returned null leaves the slot empty and is tried again at
    // the next call.
    if (!list[k] && build) list[k] = build(k);
    return list[k].Get();
}

// The first entry of that name, built or not (an unbuilt one goes by names[k]); -1: none.
int IndexOnUse(const std::vector<Ref<GameObject>>& list, const std::function<GameObject*(size_t)>& build,
               const std::vector<std::string>& names, std::string_view name) {
    // Searching builds nothing; an index can be found first and its template made only when it is
    // needed. With duplicate names the lowest index wins.
    for (size_t k = 0; k < list.size(); ++k) {
        if (const GameObject* t = list[k].Get()) {
            if (t->Name() == name) return static_cast<int>(k);
        } else if (build && k < names.size() && names[k] == name) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

}  // namespace

GameObject* GameManager::PanelTemplate(size_t k) { return BuiltOnUse(pBG_Pannels, BuildPanel, k); }

// Lets callers search the panels by name without building them. The result is empty for an index
// past the end, and for an unbuilt entry with no builder or no road name.
std::string_view GameManager::PanelName(size_t k) const {
    if (k >= pBG_Pannels.size()) return {};
    if (const GameObject* panel = pBG_Pannels[k].Get()) return panel->Name();
    return BuildPanel && k < RoadNames.size() ? std::string_view(RoadNames[k]) : std::string_view();
}

GameObject* GameManager::CoinTemplate(size_t k) { return BuiltOnUse(pCoins, BuildCoinGroup, k); }

int GameManager::CoinIndex(std::string_view name) const { return IndexOnUse(pCoins, BuildCoinGroup, CoinNames, name); }

GameObject* GameManager::TrampolineTemplate(size_t k) { return BuiltOnUse(pTrampolines, BuildTrampoline, k); }

int GameManager::TrampolineIndex(std::string_view name) const {
    return IndexOnUse(pTrampolines, BuildTrampoline, TrampolineNames, name);
}

// The z at which the next piece starts. With PanelSpacing 10, a panel at z 20 whose mesh has z
// scale 0.5 ends at 25.
float GameManager::PanelEnd(const GameObject& panel) const {
    return panel.Position().z + PanelSpacing * PanelScaleZ(panel);
}

void GameManager::ApplyColorSet(int k) {
    if (k < 0 || k >= static_cast<int>(bg_Colors.size())) return;
    if (Camera* cam = Camera::Main(); cam && bg_Colors[static_cast<size_t>(k)])
        cam->backgroundColor = bg_Colors[static_cast<size_t>(k)]->GetColor("_Tint");
    if (envir_Colors.empty()) return;
    // There may be fewer environment materials than backgrounds; the last one then serves all
    // higher indices. With three of them, k = 5 uses entry 2.
    const MaterialRef& env = envir_Colors[static_cast<size_t>(Clamp(k, 0, static_cast<int>(envir_Colors.size()) - 1))];
    if (!env) return;
    // Colours are copied into the shared materials rather than the materials being swapped, so
    // whatever uses them changes along.
    if (EnvirMat) {
        EnvirMat->SetColor(env->GetColor());
        EnvirMat->SetColor("_EmissionColor", env->GetColor());
        EnvirMat->SetColor("_HeightFogColor", env->GetColor("_HeightFogColor"));
    }
    if (EnvirMat_rew) {
        EnvirMat_rew->SetColor(env->GetColor());
        EnvirMat_rew->SetColor("_HeightFogColor", env->GetColor("_HeightFogColor"));
    }
}

void GameManager::BgInit() {
    // The parents come first because everything built below hangs under them, and Env_Parent
    // itself is a child of BG_Parent. The arch counts go back to zero here since PlaceRowToken
    // only adds to them.
    BG_Parent = GameObject::Create("BG_Parent", &Object());
    ArchesBuilt[0] = ArchesBuilt[1] = 0;
    Env_Parent = GameObject::Create("Env_Parent", BG_Parent.Get());
    FormationSpawn();

    const int n = static_cast<int>(bg_Colors.size());
    if (n > 0) {
        if (EnvirMat) EnvirMat->renderQueue = 0;
        // The double remainder keeps the index in 0 .. n-1 for negative levels too: with n = 4,
        // level 6 gives 2 and level -1 gives 3.
        ApplyColorSet(((Level % n) + n) % n);
        Audio::Music(((Level % n) + n) % n);
    }
    PanelsChk();
    EnvirChk();
}

// Steps 1 to 5 of a row: the template its panel token selects, or null to skip the
// row. token0 is shortened as the road rule says; offset pulls back a trampoline.
GameObject* GameManager::RowTemplate(int i, std::string& token0, float& offset) {
    // Both outputs are reset for each row, so a row that matches nothing leaves pId at -1 and
    // returns null.
    pId = -1;
    offset = 0;
    GameObject* templ = nullptr;
    if (Contains(token0, "t")) {
        // The "c" only asks for coins on the trampoline and is no part of its name, so it is
        // dropped for the lookup. It stays in token0, where PanelsChk tests for it.
        pId = TrampolineIndex(RemoveChars(token0, "c"));
        if (Log::Listening()) Log::Info(token0 + " -trmp- " + Num(pId));
        if (pId >= 0) templ = TrampolineTemplate(static_cast<size_t>(pId));
        // Looks at the level text of the row before, not at what was built from it: a "t" anywhere
        // in that row pulls this trampoline back by 5.
        if (i > 0 && Contains(strPub3_Level[static_cast<size_t>(i - 1)], "t")) offset = -5;
    }
    if (token0.find_first_of("rgbf") != std::string::npos) {
        token0 = RemoveChars(token0, "raf");
        // The empty-road mark is removed from the lookup name only; token0 keeps it so that
        // PanelsChk can hide the mesh later.
        const std::string road = RemoveChars(token0, sep_EmptyRoad);
        auto it = std::find(RoadNames.begin(), RoadNames.end(), road);
        if (it != RoadNames.end()) {
            pId = static_cast<int>(it - RoadNames.begin());
            templ = PanelTemplate(static_cast<size_t>(pId));
        }
        // A token that names a trampoline but no road (a trampoline template whose own
        // name holds "r", "b" or "f", say) keeps its trampoline: the designer named a
        // piece that exists. The road wins only when its name is found.
    }
    return templ;
}

void GameManager::PlaceTrampolineCoins(GameObject& rowPanel) {
    GameObject* spots = rowPanel.Child(0);  // taken before the holder joins the children
    GameObject* holder = GameObject::Create("TrampCoins", &rowPanel);
    GameObject* trampCoin = spots ? CoinTemplate(52) : nullptr;
    if (!trampCoin) return;
    // The spots are gathered before anything is cloned, so the loop does not depend on the child
    // list staying unchanged while objects are created.
    std::vector<GameObject*> spotList;
    for (const auto& c : spots->Children()) spotList.push_back(c.get());
    for (GameObject* spot : spotList) {
        GameObject* coin = GameObject::Clone(*trampCoin, spot->Position(), Quat::Identity(), holder);
        if (auto* group = coin->GetComponent<AnimPlay_AutoDelay>()) group->TrampCoins();
    }
}

// Expects the finish row's panel to be the last in List_BgPannels already. The finish piece goes
// at that panel's end, while finRoadDist keeps the z where the row began.
void GameManager::PlaceFinish(float start) {
    finRoadDist = start;
    const float e = PanelEnd(*List_BgPannels.back());
    if (!pFinish.empty() && pFinish[0]) {
        GameObject* fin = GameObject::Clone(*pFinish[0], Vec3{0, 0.05f, e}, Quat::Identity(), BG_Parent.Get());
        if (Spring_Jump* launcher = LauncherOf(*fin)) {
            launcher->InfusedJumpSpeed = FinishJump;
            launcher->InfusedJumpPower = FinisUp * MoveSpeed;
            launcher->LastJump = true;
        }
    }
    finDist = e;
    int r = -1;
    // Goes by name, so only the panel that is chosen gets built.
    for (size_t k = 0; k < pBG_Pannels.size() && r < 0; ++k)
        if (Contains(PanelName(k), "reward")) r = static_cast<int>(k);
    GameObject* field = r >= 1 ? PanelTemplate(static_cast<size_t>(r)) : nullptr;
    if (field) {
        // The field joins the panel list and becomes its last entry. Later rows, and the slopes
        // and coins of this same row, are therefore measured from the field and not from the
        // finish panel.
        List_BgPannels.push_back(GameObject::Clone(*field, Vec3{0, 0.3f, e + EndGap}, Quat::Euler(0, 90, 0), BG_Parent.Get()));
    } else {
        // A content fault the designer must hear about. Nothing stands in: the final
        // jump then lands just past the finish and the level still ends, without an award.
        Log::Error("No reward field template in pBG_Pannels: the finish has no reward field");
    }
}

void GameManager::PlacePendingSlope(const std::string& row) {
    // The text was left by a slope token of an earlier row, so the ramp stands on the panel placed
    // after that row. It is cleared at once so that it is used only once.
    std::vector<std::string> values = SplitKeep(RemoveChars(tempStr, "s"), sepA_Values);
    tempStr = "";
    GameObject& last = *List_BgPannels.back();
    auto rampAt = [&](const std::string& text, int64_t& n) {
        int e = 0;
        if (!ParseInt32(text, e)) return false;
        // Ramp numbers in the level text count from 1, so "3" picks entry 2. The 64-bit type keeps
        // the subtraction from overflowing at the smallest int.
        n = static_cast<int64_t>(e) - 1;
        return true;
    };
    auto inRange = [&](int64_t n) {
        return n >= 0 && n < static_cast<int64_t>(pSlopeJump.size()) && pSlopeJump[static_cast<size_t>(n)];
    };

    int64_t n = 0;
    // The first value is the ramp that launches the jump, the second the one at the landing end;
    // either may be absent.
    if (!values[0].empty() && rampAt(values[0], n)) {
        if (inRange(n)) {
            const float h = last.Position().z;
            GameObject* ramp = GameObject::Clone(*pSlopeJump[static_cast<size_t>(n)], Vec3{0, 0, h + 1.8f},
                                                 Quat::Identity(), BG_Parent.Get());
            // Without a road mesh the panel's own length stands in, as for every panel
            // end, so the jump still clears the panel it stands on.
            if (!RoadMesh(last))
                Log::Error("No Under road mesh: id" + Num(static_cast<int>(List_BgPannels.size()) - 1) + " -- " +
                           last.Name());
            const float end = PanelEnd(last);
            Spring_Jump* launcher = LauncherOf(*ramp);
            if (launcher) {
                // Take-off is the panel's start and landing lies JumpLandOffset past its end.
                launcher->Jump_Pos = Vec2{h, end + JumpLandOffset};
                launcher->InfusedJumpSpeed = slp_JumpCoef * end;
            }
            if (Log::Listening()) Log::Info("TrampoS1: " + row);
            if (Contains(row, "t")) {
                if (Log::Listening()) Log::Info("TrampoSpawn" + row);
                // On a trampoline row the landing is measured from the panel's start instead,
                // replacing the value set above; the jump speed stays.
                if (launcher) launcher->Jump_Pos = Vec2{h, h + Trampolines_LandOffset};
            }
        } else if (n > 0) {
            Log::Warning("JumpSlope out of array lenght: pid " + Num(n) + " | " + row);
        }
    }
    if (values.size() >= 2 && rampAt(values[1], n) && inRange(n)) {
        GameObject* landing = GameObject::Clone(*pSlopeJump[static_cast<size_t>(n)], Vec3{0, 0, PanelEnd(last)},
                                                Quat::Euler(0, 180, 0), BG_Parent.Get());
        // The landing ramp is the same kind of piece turned round, so its launcher is switched off
        // to keep it from starting another jump.
        if (Spring_Jump* launcher = LauncherOf(*landing)) launcher->SetEnabled(false);
    }
}

// The tests go by the letters a token contains and are not exclusive, so one token can act in
// several of the blocks below. Arches and coins are placed along the last panel, obstacles are
// children of rowPanel.
void GameManager::PlaceRowToken(const std::string& t, const std::string& row, GameObject& rowPanel) {
    GameObject& last = *List_BgPannels.back();
    if (Contains(t, "s")) {
        // Only remembered here; PlacePendingSlope uses it when the next row is placed. A second
        // slope token in the same row replaces the first.
        tempStr = t;
        if (Log::Listening()) Log::Info("temp: " + t);
    }
    if (Contains(t, "a") && !Contains(row, "f")) {
        // Decided by the whole row, not the token: one "a2" makes every arch of the row the second
        // kind.
        const size_t which = Contains(row, "a2") ? 1 : 0;
        float mid = last.Position().z + PanelSpacing * 0.5f * PanelScaleZ(last);
        if (Contains(last.Name(), "0.5")) mid = 0;
        if (which < pArch.size() && pArch[which]) {
            GameObject::Clone(*pArch[which], Vec3{0, 0, mid}, Quat::Identity(), BG_Parent.Get());
            ArchesBuilt[which] += 1;
        }
    }
    if ((Contains(t, "c") && !Contains(t, "t")) || Contains(t, "n")) {
        std::vector<std::string> values = SplitKeep(RemoveChars(t, "x"), sepA_Values);
        const float a = last.Position().z;
        const float e = PanelEnd(last);
        float fraction = 0.5f;
        if (values.size() >= 2) {
            const float c = FloatParse(values[1]);
            // Accepts a fraction or a percentage: 0.75 and 75 both mean three quarters along the
            // panel, while exactly 1 means its end. Negative values fall back to the middle, and
            // anything above 100 is clamped to the end below.
            fraction = c > 1 ? c / 100 : c;
            if (fraction < 0) fraction = 0.5f;
        }
        const int coin = CoinIndex(values[0]);
        if (GameObject* group = coin >= 0 ? CoinTemplate(static_cast<size_t>(coin)) : nullptr)
            GameObject::Clone(*group, Vec3{0, 0, a + (e - a) * Clamp01(fraction)}, Quat::Identity(), BG_Parent.Get());
    }
    // What is left names an obstacle that already exists inside the panel and only has to be
    // switched on. Coin tokens, and any token with a comma, are kept out.
    if (!t.empty() && t.find_first_of(",cn") == std::string::npos) {
        GameObject* child = DirectChild(rowPanel, t);
        // Some children may carry a trailing space in their name; that spelling wins when both
        // exist.
        if (GameObject* spaced = DirectChild(rowPanel, t + " ")) child = spaced;
        if (child) {
            child->SetActive(true);
            if (Log::Listening()) Log::Info("ObstOn:" + t + " -- under gObj: " + child->Name());
        } else if (t != "0" && t != "t0") {
            Log::Warning("Wrong Obstacle Name: " + t + " -- under parent " + rowPanel.Name());
        }
    }
}

void GameManager::PanelsChk() {
    // The count is checked once, before the loop, so the whole level is built in one call however
    // many rows it has. A later call does nothing once PanelCount panels stand.
    if (static_cast<int>(List_BgPannels.size()) < PanelCount) {
        int placed = 0;
        for (int i = 0; i < static_cast<int>(strPub3_Level.size()); ++i) {
            const std::string& row = strPub3_Level[static_cast<size_t>(i)];
            std::vector<std::string> tokens = SplitKeep(row, sepB_Obstacles);
            if (tokens.empty() || tokens[0].empty()) continue;
            float offset = 0;
            GameObject* templ = RowTemplate(i, tokens[0], offset);
            if (!templ) continue;
            // Only rows that yield a template count towards the limit; blank and unknown rows do
            // not.
            if (placed++ >= kMaxTrackRows) {
                Log::Warning("Track too long: rows after " + Num(kMaxTrackRows) + " are dropped");
                break;
            }

            // Each row starts where the last panel really ends, so a trampoline's pull-back
            // carries on down the track: with start 100, offset -5 and length 10 it covers 95 to
            // 105, and the next row starts at 105.
            const float start = List_BgPannels.empty() ? PanelOffset : PanelEnd(*List_BgPannels.back());
            if (Log::Listening()) Log::Info("spRoad: " + Num(start) + " - " + templ->Name());
            GameObject* rowPanel =
                GameObject::Clone(*templ, Vec3{0, 0, start + offset}, Quat::Identity(), BG_Parent.Get());
            List_BgPannels.push_back(rowPanel);

            if (Contains(tokens[0], "c") && Contains(tokens[0], "t")) PlaceTrampolineCoins(*rowPanel);
            if (Contains(tokens[0], sep_EmptyRoad))
                if (GameObject* mesh = RoadMesh(*rowPanel)) mesh->SetActive(false);
            if (Contains(row, "f")) PlaceFinish(start);
            // Must come before the row's own tokens are placed: one of them may store a new slope
            // in tempStr, which belongs to the row after this one.
            if (!tempStr.empty()) PlacePendingSlope(row);

            const int tokenCount = static_cast<int>(tokens.size());
            if (tokenCount > kMaxRowTokens)
                Log::Warning("Row has " + Num(tokenCount) + " tokens: tokens after " + Num(kMaxRowTokens) +
                             " are dropped | " + row.substr(0, 80));
            // Starts at 1 because token 0 was the road or trampoline itself.
            for (int ti = 1; ti < std::min(tokenCount, kMaxRowTokens); ++ti) {
                const std::string& t = tokens[static_cast<size_t>(ti)];
                if (Log::Listening()) Log::Info("oCount: " + Num(ti) + " / " + Num(tokenCount) + " -- " + t);
                PlaceRowToken(t, row, *rowPanel);
            }
        }
    }
    // A negative finDist means that no finish was placed; the start of the last panel then serves
    // as the finish distance.
    if (finDist < 0 && !List_BgPannels.empty()) finDist = List_BgPannels.back()->Position().z;
}

}  // namespace tints
