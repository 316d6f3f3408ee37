// The paint trails: the two trail holders rise and fall against each other so
// the two painted ribbons weave. PaintP2 always sits at exactly -height of PaintP1.
#include "game/GameManager.h"
#include "motion/CurveKeys.h"

namespace tints {

void GameManager::TrailProcess() {
    if (!Char1M) return;
    const float x = Char1M->LocalPosition().x;
    const float r = tempX * tempCoef;
    // trailAdd tracks the side Char1M is on; each switch rebuilds the height
    // curve for that side (-1: never built yet).
    if (x < r && trailAdd == 1) {
        trailAdd = 0;
    } else if (x > r && trailAdd == 0) {
        trailAdd = 1;
    } else if (trailAdd < 0) {
        trailAdd = 1;
    } else {
        return;
    }
    aCv_Y(OndulationSize.y, OndulationSize.x, 1);
}

void GameManager::aCv_Y(float LimitValue, float TimeValue, int /*Type*/) {
    // The one height shape there is: a dip either side of the centre key.
    const bool right = Char1M && Char1M->LocalPosition().x > 0;
    aflVar2 = (right ? LimitValue : -LimitValue) * (TwistRight ? -1.0f : 1.0f);
    SetKeys(aCurveY, {{-TimeValue, -aflVar2}, {0, TrailOffsetUp}, {TimeValue, -aflVar2}});
}

void GameManager::PaintPointsPlace() {
    if (!PaintP1 || !PaintP2 || !Char1M) return;
    const float t = TrailMove_Type != 0
                        ? InverseLerp(-OndulationSize.x, OndulationSize.x, Char1M->LocalPosition().x)
                        : LerpPos;
    const float h = aCurveY.Evaluate(t);
    Vec3 p1 = PaintP1->LocalPosition();
    p1.y = h;
    PaintP1->SetLocalPosition(p1);
    PaintP2->SetLocalPosition(Vec3{p1.x, -h, p1.z});
}

}  // namespace tints
