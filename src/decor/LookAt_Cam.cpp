#include "decor/LookAt_Cam.h"

#include "platform/Camera.h"
#include "platform/GameObject.h"

namespace tints {

void LookAt_Cam::Update() {
    if (Camera* cam = Camera::Main()) Object().LookAt(cam->Object().Position(), Vec3::Up());
}

}  // namespace tints
