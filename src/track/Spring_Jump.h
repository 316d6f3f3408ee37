// Launchers (trampolines, slope ramps, the finish) and arches on the track.
//
// (Fields agreed with track assembly; the track room fills in the behaviour.)
#pragma once

#include "platform/Component.h"
#include "platform/Math.h"

namespace tints {

class Spring_Jump final : public Behaviour<Spring_Jump> {
public:
    float InfusedJumpSpeed = 0;
    float InfusedJumpPower = 0;
    bool LastJump = false;
    Vec2 Jump_Pos{};
};

}  // namespace tints
