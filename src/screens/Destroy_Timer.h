// Removes its object Timer seconds after its first frame (hiding its first child first).
#pragma once

#include "platform/Component.h"

namespace tints {

class Destroy_Timer final : public Behaviour<Destroy_Timer> {
public:
    float Timer = 2.5f;

    void SelfDestr();

protected:
    void OnFirstFrame() override;
};

}  // namespace tints
