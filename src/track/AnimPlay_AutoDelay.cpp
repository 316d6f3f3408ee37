#include "track/AnimPlay_AutoDelay.h"

#include <string>

#include "game/GameManager.h"
#include "game/TextUtil.h"
#include "platform/Animator.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "track/NameRules.h"

namespace tints {

namespace {
// Groups further than this from the pivot only pay one distance test per frame.
constexpr float kActiveRange = 20;

void PlayIdle(const Ref<GameObject>& coin, const std::string& state) {
    GameObject* c = coin.Get();
    GameObject* body = c ? c->Child(0) : nullptr;
    // Content rule: every coin carries its controller on child 0.
    if (auto* a = body ? body->GetComponent<Animator>() : nullptr) a->Play(state);
}
}  // namespace

void AnimPlay_AutoDelay::OnFirstFrame() {
    if (Object().ChildCount() == 0) return;
    ListSort();
    if (GameManager* gm = GameManager::instance.Get()) AnimPlay = gm->coinA_Idle;
    StartRoutine(AnimDelay());
}

void AnimPlay_AutoDelay::ListSort() {
    varList.clear();
    gList.clear();
    for (const auto& c : Object().Children()) varList.emplace_back(c.get());
    // Selection by smallest z; the first of equal z wins, so rows keep child order.
    while (!varList.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < varList.size(); ++i)
            if (varList[i] && varList[best] && varList[i]->Position().z < varList[best]->Position().z) best = i;
        gList.push_back(varList[best]);
        varList.erase(varList.begin() + static_cast<std::ptrdiff_t>(best));
    }
}

Routine AnimPlay_AutoDelay::AnimDelay() {
    int i = -1;
    float t = -1;
    for (;;) {
        if (t >= 0) {
            t -= Time::DeltaTime();
            co_await NextFrame{};
            continue;
        }
        ++i;
        if (i >= static_cast<int>(gList.size())) co_return;
        PlayIdle(gList[static_cast<size_t>(i)], AnimPlay);
        t = GameManager::instance ? GameManager::instance->coin_AnimDelay : 0.2f;
        if (i + 1 >= static_cast<int>(gList.size())) co_return;
        GameObject* cur = gList[static_cast<size_t>(i)].Get();
        GameObject* next = gList[static_cast<size_t>(i) + 1].Get();
        if (cur && next && next->Position().z == cur->Position().z) {
            t = -1;  // same row: starts in this frame too
            continue;
        }
        co_await NextFrame{};
    }
}

void AnimPlay_AutoDelay::Update() {
    GameManager* gm = GameManager::instance.Get();
    if (!gm || !gm->PlayerPivot || !gm->Char1M) return;
    const Vec3 at = Object().Position();
    if (Distance(at, gm->PlayerPivot->Position()) >= kActiveRange) {
        // Out of range at least until the pivot comes this near along the track (the
        // extra unit keeps rounding from ever waking it a frame late).
        Engine::Current().SleepUntilNear(this, *gm->PlayerPivot, at.z - kActiveRange - 1, at.z + kActiveRange + 1);
        return;
    }
    Vec3 pick = gm->Char1M->Position() + Vec3(0, 0, Check_FrowardOffset);
    float reach = gm->coin_PickUp_Range + LocalRangeAdd;
    for (size_t i = 0; i < gList.size();) {
        GameObject* c = gList[i].Get();
        if (!c) {  // a coin that no longer exists cannot be missed
            gList.erase(gList.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (Distance(c->Position(), pick) < reach) {
            CollectRow(*gm, i);
            i = 0;  // the row may have taken coins before i; test what is left again
            continue;
        }
        ++i;
    }
    AllCollectedChk(*gm);
}

void AnimPlay_AutoDelay::CollectRow(GameManager& gm, size_t index) {
    GameObject* first = gList[index].Get();
    gm.CoinCollect(first);
    f1 = first->Position().z;
    gList.erase(gList.begin() + static_cast<std::ptrdiff_t>(index));
    // The rest of the row goes too, however far aside.
    for (size_t j = 0; j < gList.size();) {
        GameObject* c = gList[j].Get();
        if (c && c->Position().z == f1) {
            gm.CoinCollect(c);
            gList.erase(gList.begin() + static_cast<std::ptrdiff_t>(j));
        } else {
            ++j;
        }
    }
}

void AnimPlay_AutoDelay::AllCollectedChk(GameManager& gm) {
    if (!gList.empty() || CollectInfo != 0 || No_AllCollectText) return;
    GameObject* parent = Object().Parent();
    if (parent && parent->HasMark(marks::kCoinsCollected)) return;
    if (Log::Listening()) Log::Info("Collected " + Object().Name() + " ,collectInfo" + Num(CollectInfo));
    if (parent) parent->AddMark(marks::kCoinsCollected);
    CollectInfo = 1;
    if (!gm.Cool_Pref || !gm.Canvas || gm.coolT_AllCoins.empty()) return;
    GameObject* text = gm.CoolPool.Take(*gm.Cool_Pref, gm.Canvas.Get());
    int pick = GameRandom().Range(0, static_cast<int>(gm.coolT_AllCoins.size()));
    if (auto* label = text->GetComponentInChildren<TextLabel>(true)) label->text = gm.coolT_AllCoins[static_cast<size_t>(pick)];
}

void AnimPlay_AutoDelay::TrampCoins() {
    No_AllCollectText = false;
    LocalRangeAdd = 1;
    Invoke("ParentToCoinsList", [this] { ParentToCoinsList(); }, 0.5f);
}

void AnimPlay_AutoDelay::ParentToCoinsList() {
    if (Log::Listening()) Log::Info("ParentCoins " + Object().Name());
    gList.clear();
    CollectInfo = 0;
    GameObject* parent = Object().Parent();
    if (!parent) return;
    for (const auto& c : parent->Children()) gList.emplace_back(c.get());
    parent->RemoveMark(marks::kCoinsCollected);
}

}  // namespace tints
