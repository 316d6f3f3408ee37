// Smooth 3D edges at a price software GL can pay: the scene is drawn into an
// offscreen image and copied to the window through a fast approximate
// anti-aliasing pass (edges found from luma contrast, blended along them).
// Multisampling would cost several times as much on a CPU rasteriser.
//
// The scene always goes through this image, smoothed or not, at full size or
// scaled down: the window's framebuffer never sees a scene draw, so turning the
// smoothing off or changing the scale never meets a framebuffer (and shaders
// compiled for it) that play has not used yet. The image keeps its full size and a
// smaller scale draws into its lower-left part, so a change of scale allocates
// nothing either.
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
    // into at Viewport{0, 0, w, h} or a smaller part from the origin. False when it
    // cannot be made: draw directly then.
    bool Begin(int width, int height);
    // Copies the drawn part (drawnWidth x drawnHeight from the origin), smoothed or as
    // it is, into vp of the framebuffer that was bound before (smoothing uses its
    // depth buffer, when it has one). Returns the draws it took.
    int Resolve(const Viewport& vp, int drawnWidth, int drawnHeight, bool smooth);
    // Binds the framebuffer that was bound before Begin again, copying nothing.
    void End() const { glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo_)); }

private:
    struct Pass {
        Shader shader;
        GLint texel = -1, scale = -1, maxUv = -1, last = -1;
    };
    void Release();

    Pass smooth_, mark_, copy_;
    GLuint fbo_ = 0, color_ = 0, depthStencil_ = 0, vao_ = 0;
    int width_ = 0, height_ = 0;
    GLint previousFbo_ = 0;
    bool broken_ = false;
};

}  // namespace tints::render
