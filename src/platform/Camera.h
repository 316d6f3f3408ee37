// The camera component. The first enabled camera is the main camera.
#pragma once

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Math.h"

namespace tints {

class Camera final : public Behaviour<Camera> {
public:
    float fieldOfView = 60;  // vertical, degrees, at the reference 9:16 (platform/Screen.h)
    float nearClip = 0.3f, farClip = 1000;
    Color backgroundColor{0.2f, 0.3f, 0.5f, 1};

    static Camera* Main();
    float Aspect() const;  // screen width / height
    Mat4 ViewMatrix() const { return Object().WorldToLocal(); }
    // The vertical field of view actually drawn at an aspect (width / height). A screen
    // taller than the reference keeps the reference's horizontal view, so the track's
    // width stays in view and more shows above and below; a wider one keeps the
    // vertical view and shows more at the sides.
    float FieldOfViewAt(float aspect) const;
    Mat4 ProjectionMatrix() const { return Mat4::Perspective(FieldOfViewAt(Aspect()), Aspect(), nearClip, farClip); }
    // x, y in 0..1 across the screen (origin bottom-left); z the distance along
    // the camera's forward axis.
    Vec3 WorldToViewportPoint(Vec3 world) const;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace tints
