// The camera component. The first enabled camera is the main camera.
#pragma once

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Math.h"

namespace tints {

class Camera final : public Behaviour<Camera> {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.3f, farClip = 1000;
    Color backgroundColor{0.2f, 0.3f, 0.5f, 1};

    static Camera* Main();
    float Aspect() const;  // screen width / height
    Mat4 ViewMatrix() const { return Object().WorldToLocal(); }
    Mat4 ProjectionMatrix() const { return Mat4::Perspective(fieldOfView, Aspect(), nearClip, farClip); }
    // x, y in 0..1 across the screen (origin bottom-left); z the distance along
    // the camera's forward axis.
    Vec3 WorldToViewportPoint(Vec3 world) const;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace tints
