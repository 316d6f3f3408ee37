// Forward motion and the recycled chain of scenery panels.
#include <algorithm>

#include "game/GameManager.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Time.h"

namespace tints {

// Advances the run by one step: scenery and slowdown are settled first, then the pair moves and
// the camera follows. List_EnvirPanels runs from the rearmost panel to the farthest one ahead.
// EnvirChk fills that chain while it is short and otherwise moves its rear panel to the far end,
// so scenery is reused instead of destroyed.
void GameManager::BG_Move() {
    if (!PlayerPivot) return;
    const float z = PairZ();
    PlaceProgressMarker();

    // The trail masks only matter on the start line.
    const bool nearStart = z < 8;
    if (StencilM1 && StencilM1->ActiveSelf() != nearStart) StencilM1->SetActive(nearStart);
    if (StencilM2 && StencilM2->ActiveSelf() != nearStart) StencilM2->SetActive(nearStart);

    if (List_EnvirPanels.empty()) EnvirChk();
    if (!List_EnvirPanels.empty() && List_EnvirPanels.front()) {
        const GameObject& rear = *List_EnvirPanels.front();
        // One panel moves per call, once the pair is MaxDist plus that panel's own spacing past
        // it. With MaxDist 10, scale 2 and EnvSpacing 5, that is beyond 20 units.
        if (z - rear.Position().z > MaxDist + rear.LocalScale().z * EnvSpacing) EnvirChk();
    }

    if (ar_MissCount >= ar_MissSubtract) {
        ar_MissCount = 0;
        ar_MissCount_Level += 1;
        move_targetSpeed = Clamp(move_targetSpeed - move_SpeedSub, move_Limits.x, move_Limits.y);
    }

    // The boost is added after the clamp, so the speed may pass move_Limits.y by moveBoost; the
    // next step blends from that boosted value.
    MoveSpeed = Clamp(Lerp(MoveSpeed, move_targetSpeed, move_targetLerp * Time::FixedDeltaTime()), move_Limits.x,
                      move_Limits.y) +
                moveBoost;
    PlayerPivot->Translate(MovetDirection * (-MoveSpeed) / MoveAmp, Space::Self);
    CamMove();
}

void GameManager::EnvirChk() {
    const int count = static_cast<int>(List_EnvirPanels.size());
    if (count > 0 && count >= EnvPanelCount) {
        GameObject* front = List_EnvirPanels.back().Get();
        GameObject* rear = List_EnvirPanels.front().Get();
        if (!front || !rear) return;
        const Vec3 p = rear->Position();
        rear->SetPosition(Vec3{p.x, p.y, front->Position().z + EnvSpacing * front->LocalScale().z});
        // List order must follow z: A, B, C becomes B, C, A, so the first entry is again the
        // rearmost panel.
        std::rotate(List_EnvirPanels.begin(), List_EnvirPanels.begin() + 1, List_EnvirPanels.end());
        return;
    }
    const int templates = static_cast<int>(pEnvir_Pannels.size());
    while (static_cast<int>(List_EnvirPanels.size()) < EnvPanelCount && templates > 0) {
        // The index advances before use: from eId 0 with three templates the order is 1, 2, 0.
        eId = eId < templates - 1 ? eId + 1 : 0;
        const Ref<GameObject>& templ = pEnvir_Pannels[static_cast<size_t>(Clamp(eId, 0, templates - 1))];
        if (!templ) break;  // a hole in the scene's list would otherwise loop forever
        float z = Env_OffsetStart + PanelOffset;
        if (!List_EnvirPanels.empty()) {
            const GameObject* front = List_EnvirPanels.back().Get();
            if (!front) break;
            z = front->Position().z + EnvSpacing * front->LocalScale().z;
        }
        const float turn = 90.0f * static_cast<float>(GameRandom().Range(-4, 4));
        GameObject* panel = GameObject::Clone(*templ, Vec3{Env_Offset.x, Env_Offset.y, z + Env_Offset.z},
                                              Quat::Euler(0, turn, 0), Env_Parent.Get());
        List_EnvirPanels.push_back(panel);
    }
}

}  // namespace tints
