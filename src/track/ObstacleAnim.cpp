/*
 * Drives an obstacle's two-stage entrance from the pair's distance. The first frame records both
 * ends of the slide and flattens the body. After that Update advances moveAdd, which carries the
 * obstacle along and, once past MoveScale_Thresh, sets scaleAnimOn so that scaleAdd can grow the
 * body. The counters are separate, so growth may overlap the end of the slide.
 */
#include "track/ObstacleAnim.h"

#include "game/GameManager.h"
#include "platform/GameObject.h"
#include "platform/Time.h"

namespace tints {

namespace {
// The animations are tuned at this forward speed and scale with the real one.
constexpr float kReferenceSpeed = 0.05f;

float SpeedFactor(const GameManager& gm) { return gm.MoveSpeed / kReferenceSpeed; }
}  // namespace

void ObstacleAnim::OnFirstFrame() {
    GameObject& self = Object();
    startPos = self.Position();
    GameObject* body = self.Child(0);
    startScale = Vec3(0, body ? body->LocalScale().y : 0.0f, 0);
    if (body) body->SetLocalScale(startScale);
    // The marker is a child and travels with the obstacle, so its world position is taken once,
    // before the slide starts.
    if (GameObject* pos = self.FindChild("Pos")) {
        canMove = true;
        endPos = pos->Position();
    }
}

void ObstacleAnim::Update() {
    GameManager* gm = GameManager::instance.Get();
    if (!gm || !gm->PlayerPivot) return;
    bool inProgress = moveAdd > 0 && moveAdd < 1;
    Vec3 here = Object().Position();
    Vec3 pivot = gm->PlayerPivot->Position();
    float reach = DistMoveThresh + gm->obst_ActivationObstaclesAdd;
    // Once started a slide always finishes, wherever the pair has gone.
    bool near = ForwardDistanceCheck ? here.z - pivot.z < reach : Distance(here, pivot) < reach;
    if (inProgress || near) MoveStart();
    if (scaleAnimOn) ScaleStart();
}

void ObstacleAnim::MoveStart() {
    GameManager* gm = GameManager::instance.Get();
    if (!gm) return;
    // With moveSpeed 2, obst_MoveSpeedAdd 1 and speed 0.05 the slide takes half a second.
    moveAdd += gm->obst_MoveSpeedAdd * Time::DeltaTime() * moveSpeed * SpeedFactor(*gm);
    GameObject& self = Object();
    if (self.ChildCount() > 0 && moveAdd < 1 && canMove)
        self.SetPosition(startPos + (endPos - startPos) * Clamp01(aMoveIntro.Evaluate(moveAdd)));
    if (moveAdd > MoveScale_Thresh) scaleAnimOn = true;
}

void ObstacleAnim::ScaleStart() {
    GameManager* gm = GameManager::instance.Get();
    if (!gm) return;
    scaleAdd += gm->obst_ScaleSpeedAdd * moveSpeed * Time::DeltaTime() * scaleSpeed * SpeedFactor(*gm);
    if (scaleAdd < 1) {
        if (GameObject* body = Object().Child(0))
            body->SetLocalScale(startScale + (EndScale - startScale) * Clamp01(aScaleIntro.Evaluate(scaleAdd)));
    } else {
        // MoveStart may raise the flag again while the pair is near, but scaleAdd stays past 1, so
        // the body keeps its size.
        scaleAnimOn = false;
    }
}

}  // namespace tints
