#include "level/Spawner.h"

namespace tints {

void Spawner::BgInit() { BG_Parent = GameObject::Create("BG_Parent", &Object()); }

void Spawner::PanelsChk() {
    const int templates = static_cast<int>(pBG_Pannels.size());
    while (static_cast<int>(List_BgPannels.size()) < PanelCount && templates > 0) {
        pId = pId < templates - 1 ? pId + 1 : 0;
        const Ref<GameObject>& templ = pBG_Pannels[static_cast<size_t>(Clamp(pId, 0, templates - 1))];
        if (!templ) break;
        float z = PanelOffset;
        if (!List_BgPannels.empty()) {
            const GameObject& last = *List_BgPannels.back();
            z = last.Position().z + PanelSpacing * last.LocalScale().z;
        }
        // A turned panel's pivot sits at its far end, so it is placed one length on
        // to cover the same stretch; the next panel starts at that pivot.
        if (pMirror == 1) z += PanelSpacing * templ->LocalScale().z;
        if (pMirror == 2) z -= PanelSpacing * List_BgPannels.back()->LocalScale().z;
        const Quat turn = pMirror == 1 ? Quat::Euler(0, 180, 0) : Quat::Identity();
        List_BgPannels.push_back(GameObject::Clone(*templ, Vec3{0, 0, z}, turn, BG_Parent.Get()));
        pMirror = pMirror == 1 ? 2 : 1;
    }
}

}  // namespace tints
