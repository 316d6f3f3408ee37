// The camera: the rig turns to the next perspective at the first touch of a run,
// follows the pair's jump pivot from the end of the intro spread on, and glides
// the camera to the scene's end view during the final jump.
#include <cmath>

#include "game/GameManager.h"
#include "platform/Time.h"

namespace tints {

namespace {

// Normalised linear blend along the shorter way round, fraction clamped.
Quat Nlerp(Quat a, Quat b, float t) {
    t = Clamp01(t);
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0) b = Quat{-b.x, -b.y, -b.z, -b.w};
    Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    const float n = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return n > 1e-6f ? Quat{r.x / n, r.y / n, r.z / n, r.w / n} : Quat::Identity();
}

}  // namespace

void GameManager::CamRotate() {
    const int n = static_cast<int>(camRots.size());
    if (n == 0) return;  // no perspectives: the camera stays as it is
    camId = camId < n - 1 ? camId + 1 : 0;
    if (CamR) CamR.Stop();  // the new turn starts from wherever the old one stopped
    CamR = StartRoutine(CamRot_e(camRots[static_cast<size_t>(camId)], FovOrig));
}

Routine GameManager::CamRot_e(Vec3 rotTarg, float fovTarg) {
    CamC = Camera::Main();
    float g = 0;
    const float f0 = CamC ? CamC->fieldOfView : fovTarg;
    if (!mCam) co_return;
    const Quat r0 = mCam->LocalRotation();
    // The list's third value is not used: the roll is the rig's quaternion z read
    // as degrees, well under one degree.
    const Quat r1 = Quat::Euler(rotTarg.x, rotTarg.y, r0.z);
    for (;;) {
        if (g >= 1) co_return;
        // Three times faster while the run is still in its intro.
        const float k = Moving > 1 ? 1.0f : IntroCamLerp;
        g += Time::DeltaTime() * CamLerpSpeed * k;
        if (mCam) mCam->SetRotation(Nlerp(r0, r1, aCamCurve.Evaluate(g)));
        if (CamC) CamC->fieldOfView = Lerp(f0, fovTarg, 2 * g);  // there by half progress
        co_await NextFrame{};
    }
}

Routine GameManager::CamRePos_e(Vec3 rotTarg, Vec3 pos2, float fovTarg) {
    CamC = Camera::Main();
    if (!CamC || !mCam || mCam->ChildCount() == 0) co_return;
    const float f0 = CamC->fieldOfView;
    const GameObject* child = mCam->Child(0);
    const Quat r0 = child->LocalRotation();
    const Quat r1 = Quat::Euler(rotTarg);
    const Vec3 p0 = child->LocalPosition();
    // Driven by the final jump's progress, not by time: there at touchdown.
    for (;;) {
        if (jumpAdd >= 1 || !CamC) co_return;
        GameObject& cam = CamC->Object();
        cam.SetLocalPosition(p0 + (pos2 - p0) * Clamp01(2 * jumpAdd));
        cam.SetRotation(Nlerp(r0, r1, aCamCurve.Evaluate(jumpAdd)));
        CamC->fieldOfView = Lerp(f0, fovTarg, jumpAdd);
        co_await NextFrame{};
    }
}

void GameManager::CamMove() {
    if (IntroAnim < 1) return;  // the spread plays in front of a still camera
    camFollowGradeAdd =
        Clamp(camFollowGradeAdd + Time::DeltaTime() * camFollowGradeSpeed, camFollowGrade.x, camFollowGrade.y);
    if (!mCam || !PlayerPivot) return;
    const GameObject* jumpPivot = PlayerPivot->Child(0);
    if (!jumpPivot) return;
    // Per step, not scaled by time: loose at first, rigid after about a second.
    const Vec3 p = mCam->Position();
    mCam->SetPosition(p + (jumpPivot->Position() - p) * Clamp01(camFollowGradeAdd));
}

}  // namespace tints
