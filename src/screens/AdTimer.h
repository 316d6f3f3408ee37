// The countdown ring of the continue offer. Each time the offer panel is shown the ring
// fills and empties over AdShow_Timer seconds; after Skip_Timer seconds the skip control
// appears; when time is up (or the run is no longer over) the offer turns into the
// failed screen. Hiding the panel stops the countdown.
#pragma once

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/UI.h"

namespace tints {

class UI_Objs;

class AdTimer final : public Behaviour<AdTimer> {
public:
    float AdShow_Timer = 5;  // seconds of offer
    float Skip_Timer = 2;    // seconds before the skip control shows
    // The offer's skip control; when not set, the "Btn_Skip" of the nearest enclosing
    // panel that has one.
    Ref<GameObject> SkipBtn;
    Ref<FillImage> TimerImg;  // the ring: the fill image on this object

    Routine AdBtn_Timer();
    // The screen (UI_Objs) this ring belongs to, or null.
    UI_Objs* OwnScreen() const;

    void RemapRefs(const CloneMap& map) override { map.Remap(SkipBtn); }

protected:
    void OnCreate() override;
    void OnEnable() override;
};

}  // namespace tints
