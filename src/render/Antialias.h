// Smooth 3D edges at a price software GL can pay: the scene is drawn into an
// offscreen image and copied to the window through a fast approximate
// anti-aliasing pass (edges found from luma contrast, blended along them).
// Multisampling would cost several times as much on a CPU rasteriser.
#pragma once

#include <string>

#include "render/GL.h"
#include "render/Shader.h"
#include "render/Viewport.h"

namespace tints::render {

class Antialias {
public:
    Antialias() = default;
    ~Antialias();
    Antialias(const Antialias&) = delete;
    Antialias& operator=(const Antialias&) = delete;

    bool Init(std::string* error);
    // Binds the offscreen image (resized to w x h when needed) for the scene to draw
    // into at Viewport{0, 0, w, h}. False when it cannot be made: draw directly then.
    bool Begin(int width, int height);
    // Copies the image, smoothed, into vp of the framebuffer that was bound before.
    void Resolve(const Viewport& vp);

private:
    void Release();

    Shader shader_;
    GLint texelLoc_ = -1;
    GLuint fbo_ = 0, color_ = 0, depthStencil_ = 0, vao_ = 0;
    int width_ = 0, height_ = 0;
    GLint previousFbo_ = 0;
    bool broken_ = false;
};

}  // namespace tints::render
