// Waits FadeTime seconds after its first frame, fades its object's material out over
// FadeSpeed seconds, then hides and/or removes the object (or its parent, with
// everything under it).
#pragma once

#include "platform/Component.h"
#include "platform/Routine.h"

namespace tints {

class FadeObj final : public Behaviour<FadeObj> {
public:
    float FadeTime = 1;       // delay before the fade, seconds
    float FadeSpeed = 1.25f;  // length of the fade, seconds
    bool ObjOff = false;      // deactivate the object at the end
    bool ObjDestr = true;     // destroy the object at the end
    bool ParentDestr = true;  // destroy the object's parent at the end

    void FadeStart();
    Routine FadeDo();

protected:
    void OnFirstFrame() override;
};

}  // namespace tints
