// A stand-alone panel builder: lays a fixed number of panels from its own
// templates end to end on its first frame, every second one turned around. It
// reads no level text and knows nothing of the game manager (menus, showcases).
#pragma once

#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Ref.h"
#include "platform/UI.h"

namespace tints {

class Spawner final : public Behaviour<Spawner> {
public:
    std::vector<Ref<GameObject>> pBG_Pannels;  // used in rotation
    float PanelSpacing = 10;                   // panel length per unit of local z scale
    int PanelCount = 5;
    float PanelOffset = -10;  // z of the first panel

    std::vector<Ref<GameObject>> List_BgPannels;
    Ref<GameObject> BG_Parent;
    int pId = 0;
    int pMirror = 0;  // 0 before the first panel, then 1 and 2 in turn
    float f1 = 0;

    // Kept for scenes that set them; nothing reads them.
    Ref<TextLabel> ScoreT;
    float MaxDist = 20;
    float MoveSpeed = 1;
    int cId = -1;
    int Moving = 0;
    int OndulateStep = 0;
    bool b1 = false;
    float Scroller = 1;

    void BgInit();
    void PanelsChk();

protected:
    void OnFirstFrame() override {
        BgInit();
        PanelsChk();
    }
};

}  // namespace tints
