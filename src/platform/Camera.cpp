#include "platform/Camera.h"

#include "platform/Engine.h"

namespace tints {

Camera* Camera::Main() { return Engine::Current().MainCamera(); }

float Camera::Aspect() const {
    const Engine& e = Engine::Current();
    return e.screenHeight > 0 ? static_cast<float>(e.screenWidth) / static_cast<float>(e.screenHeight) : 1.0f;
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    Vec3 v = ViewMatrix().MultiplyPoint(world);
    Vec3 clip = ProjectionMatrix().MultiplyPointProj(v);
    return {(clip.x + 1) * 0.5f, (clip.y + 1) * 0.5f, v.z};
}

void Camera::OnEnable() { Engine::Current().AddCamera(this); }
void Camera::OnDisable() { Engine::Current().RemoveCamera(this); }

}  // namespace tints
