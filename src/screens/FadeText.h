// Fades the text label on its object in over FadeTime seconds each time it is shown.
#pragma once

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/UI.h"

namespace tints {

class FadeText final : public Behaviour<FadeText> {
public:
    float FadeTime = 0.25f;
    Ref<TextLabel> text;  // the label on this object

    Routine Fade_Timer();

protected:
    void OnEnable() override;
};

}  // namespace tints
