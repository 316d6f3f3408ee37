// Jitters its object's rotation every frame: a random turn about its own up axis,
// then one about its own right axis, each up to `range` degrees either way.
#pragma once

#include "platform/Component.h"

namespace tints {

class RandomRotate final : public Behaviour<RandomRotate> {
public:
    float range = 10;  // degrees per frame, largest step about each axis

protected:
    void Update() override;
};

}  // namespace tints
