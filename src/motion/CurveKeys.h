// Rebuilding the twist and trail curves in place.
#pragma once

#include <initializer_list>

#include "platform/Curve.h"

namespace tints {

// Replaces every key of `curve`. The key storage is kept, so the rebuilds the
// twist makes about twice a second allocate nothing once warmed up.
inline void SetKeys(Curve& curve, std::initializer_list<CurveKey> keys) {
    curve.Clear();
    for (const CurveKey& k : keys) curve.AddKey(k);
}

}  // namespace tints
