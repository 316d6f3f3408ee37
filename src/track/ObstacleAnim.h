// Obstacles that come to life as the pair approaches: slide from where they were
// placed to their "Pos" marker, then grow their body (child 0) from a flat sliver
// to EndScale. Both run faster when the pair is faster: nominal at speed 0.05.
#pragma once

#include "platform/Component.h"
#include "platform/Curve.h"
#include "platform/Math.h"

namespace tints {

class ObstacleAnim final : public Behaviour<ObstacleAnim> {
public:
    // ---- scene values (curves and EndScale come with the obstacle's template)
    float DistMoveThresh = 10;          // activation distance
    float MoveScale_Thresh = 0.9f;      // slide progress at which the growth starts
    bool ForwardDistanceCheck = false;  // use the z gap ahead of the pivot, not the 3D distance
    Curve aMoveIntro;                   // slide shape over progress
    float moveSpeed = 2;                // slide progress per second at speed 0.05
    Curve aScaleIntro;                  // growth shape over progress
    float scaleSpeed = 2;
    Vec3 EndScale{1, 1, 1};             // child 0 fully grown

    // ---- state, recorded on the first frame
    Vec3 startPos{};
    Vec3 endPos{};
    Vec3 startScale{};
    float moveAdd = 0;
    float scaleAdd = 0;
    bool canMove = false;  // a "Pos" child exists
    bool scaleAnimOn = false;

    // One frame of the slide / of the growth.
    void MoveStart();
    void ScaleStart();

protected:
    void OnFirstFrame() override;
    void Update() override;
};

}  // namespace tints
