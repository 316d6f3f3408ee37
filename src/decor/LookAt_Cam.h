// Keeps its object's forward axis pointed at the main camera (world up as the hint).
#pragma once

#include "platform/Component.h"

namespace tints {

class LookAt_Cam final : public Behaviour<LookAt_Cam> {
protected:
    void Update() override;
};

}  // namespace tints
