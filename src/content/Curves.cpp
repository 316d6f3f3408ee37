// The scene's curves: camera easing, jump shapes, landing squish and the small
// animation curves the track pieces carry.
#include "content/Curves.h"

#include "game/GameManager.h"

namespace tints::content {

Curve CameraEase() {
    // Slow out of the start view, a quick swing, a soft landing on the run view.
    return Curve{{0, 0, 0, 0.4f}, {0.45f, 0.62f, 1.6f, 1.6f}, {1, 1, 0.2f, 0}};
}

Curve TrailJumpAlpha() {
    // The trails fade while the pair flies and are back before it lands.
    return Curve{{0, 1, 0, -4}, {0.3f, 0.12f, 0, 0}, {0.75f, 0.12f, 0, 0}, {1, 1, 4, 0}};
}

Curve SquishAmount() {
    // Progress is squish time / 10 at 4 per second: 0.1 is a quarter second. A hard
    // squash on touchdown, a small rebound, settled after about 0.3 s.
    return Curve{{0, 0, 0, 60}, {0.012f, 1, 0, 0}, {0.045f, 0, 0, 0}, {0.065f, 0.3f, 0, 0}, {0.085f, 0, 0, 0}};
}

Curve ArchPulse() { return Curve{{0, 0, 0, 6}, {0.18f, 1, 0, 0}, {1, 0, -0.5f, 0}}; }

Curve ObstacleSlide() { return Curve{{0, 0, 0, 2.2f}, {1, 1, 0, 0}}; }

Curve ObstacleGrow() { return Curve{{0, 0, 0, 3}, {0.65f, 1.12f, 0, 0}, {1, 1, 0, 0}}; }

void ApplyCurves(GameManager& gm) {
    gm.aCamCurve = CameraEase();
    // The twist and trail curves are rebuilt by the controls at every phase change;
    // these only stand until the first rebuild.
    gm.aCurveX = Curve{{0, -5, 0, 0}, {0.5f, 5, 0, 0}, {1, -5, 0, 0}, {1.5f, 5, 0, 0}};
    gm.aCurveY = Curve::Constant(0);
    gm.aJumpCurve = Curve{{0, 0, 0, 0.1f}, {10, 1, 0, 0}, {20, 0, -0.14f, 0}};  // rebuilt at each launch
    gm.aTrailJump = TrailJumpAlpha();
    gm.aSquishCurve = SquishAmount();
}

}  // namespace tints::content
