#include "track/AnimPlay_AutoDelay.h"

namespace tints {

// Placeholder until coin groups land.
void AnimPlay_AutoDelay::TrampCoins() {}

}  // namespace tints
