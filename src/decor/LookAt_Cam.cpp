#include "decor/LookAt_Cam.h"

#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace tints {

void LookAt_Cam::Update() {
    // Only the picture shows which way it faces.
    if (!Engine::Current().sceneDrawn) return;
    if (Camera* cam = Camera::Main()) Object().LookAt(cam->Object().Position(), Vec3::Up());
}

}  // namespace tints
