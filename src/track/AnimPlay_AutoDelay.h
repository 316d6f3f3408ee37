// Coin groups: staggered idle animation, row pick-up, praise when emptied.
//
// A group is an object whose children are the coins. Its idle animation ripples
// row by row; a coin within reach of the first character is collected together
// with every other coin of its row (same z); the first group emptied under a
// parent shows a cool text. Trampoline coins (TrampCoins) each carry a group of
// their own and, after half a second, all work on the common holder's coins.
#pragma once

#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Ref.h"
#include "platform/Routine.h"

namespace tints {

class GameManager;

class AnimPlay_AutoDelay final : public Behaviour<AnimPlay_AutoDelay> {
public:
    std::vector<Ref<GameObject>> gList;    // coins not yet collected, by world z
    std::vector<Ref<GameObject>> varList;  // working list of the sort
    std::string AnimPlay = "Coin_idle";    // idle state, taken from the game manager
    float Check_FrowardOffset = 0.5f;      // pick-up point ahead (+z) of the first character
    float LocalRangeAdd = 0;               // extra reach of this group
    bool No_AllCollectText = false;
    int CollectInfo = 0;  // 1 once this group showed (or claimed) its cool text
    float f1 = -1;        // z of the coin collected last

    void ListSort();
    // Set up a trampoline coin placed by track assembly.
    void TrampCoins();
    void ParentToCoinsList();
    Routine AnimDelay();

protected:
    void OnFirstFrame() override;
    void Update() override;

private:
    void CollectRow(GameManager& gm, size_t index);
    void AllCollectedChk(GameManager& gm);
};

}  // namespace tints
