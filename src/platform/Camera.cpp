/*
 * Links cameras to the current Engine, which keeps their list and the screen, and fits the view to
 * that screen's shape.
 */
#include "platform/Camera.h"

#include <cmath>

#include "platform/Engine.h"

namespace tints {

Camera* Camera::Main() { return Engine::Current().MainCamera(); }

float Camera::Aspect() const { return Engine::Current().screen.Aspect(); }

float Camera::FieldOfViewAt(float aspect) const {
    if (!(aspect > 0) || aspect >= Screen::kReferenceAspect) return fieldOfView;
    // At half the reference aspect the tangent doubles: 60 degrees gives 0.577, then 1.155, so
    // about 98 degrees.
    const float halfTan = std::tan(fieldOfView * kDeg2Rad * 0.5f) * Screen::kReferenceAspect / aspect;
    return std::fmin(2.0f * std::atan(halfTan) * kRad2Deg, 179.0f);
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    Vec3 v = ViewMatrix().MultiplyPoint(world);
    Vec3 clip = ProjectionMatrix().MultiplyPointProj(v);
    return {(clip.x + 1) * 0.5f, (clip.y + 1) * 0.5f, v.z};
}

void Camera::OnEnable() { Engine::Current().AddCamera(this); }
void Camera::OnDisable() { Engine::Current().RemoveCamera(this); }

}  // namespace tints
