// Curves of the default scene that more than one part uses (and tests read).
#pragma once

#include "platform/Curve.h"

namespace tints::content {

Curve CameraEase();       // aCamCurve: 0..1 onto 0..1
Curve TrailJumpAlpha();   // aTrailJump: flight progress to trail alpha
Curve SquishAmount();     // aSquishCurve: squish progress to squish amount
Curve ArchPulse();        // Spring_Jump::ArchFx of the arches
Curve ObstacleSlide();    // ObstacleAnim::aMoveIntro
Curve ObstacleGrow();     // ObstacleAnim::aScaleIntro

}  // namespace tints::content
