// Coin groups: staggered idle animation, row pick-up, praise when emptied.
//
// (Interface agreed with track assembly; the track room fills in the behaviour.)
#pragma once

#include "platform/Component.h"

namespace tints {

class AnimPlay_AutoDelay final : public Behaviour<AnimPlay_AutoDelay> {
public:
    // Set up a trampoline coin placed by track assembly.
    void TrampCoins();
};

}  // namespace tints
