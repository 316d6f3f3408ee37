// The screen component on the root of the screen template: intro, tutorial
// prompts, continue offer, failed and completed screens.
//
// (Interface agreed with the game core; the screens room fills in the rest.)
#pragma once

#include "platform/Component.h"
#include "platform/Ref.h"

namespace tints {

class UI_Objs final : public Behaviour<UI_Objs> {
public:
    // The screen component that was enabled last.
    static Ref<UI_Objs> instance;

    void Intro_UI();
    void Intro_Tut(int ID);
    void Completed();
    void AdOn();
};

}  // namespace tints
