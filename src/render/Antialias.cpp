#include "render/Antialias.h"

#include <algorithm>

#include "platform/Log.h"

namespace tints::render {
namespace {

// A full-screen triangle from gl_VertexID: no vertex buffer needed.
constexpr const char* kVertex = R"(#version 300 es
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The plain copy works its coordinates out per corner of a quad, so each pixel does
// one lookup and nothing else: a CPU rasteriser spends measurably less on it than on
// the scaling per pixel (about 0.6-0.9 ms of a 2-thread frame at half scale).
constexpr const char* kCopyVertex = R"(#version 300 es
uniform vec2 uScale;
out vec2 vUv;
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vUv = p * uScale;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The image may be drawn smaller than it is (a scaled resolution): uScale is the
// drawn part's size over the image's, and every tap stays inside that part.
//
// Four diagonal neighbours give the edge direction; two or four taps along it give
// the blend, kept only when it stays within the local contrast range. The neighbours
// are whole texels, read with texelFetch: a software rasteriser does that for a
// fraction of a filtered lookup, and at full scale it is the same value.
//
// TINTS_MARK is the first of the two smoothing passes (Resolve): the pixel as it is,
// and in depth whether it lies on an edge.
constexpr const char* kFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
uniform sampler2D uImage;
uniform vec2 uTexel;
uniform vec2 uScale;
uniform vec2 uMaxUv;
uniform ivec2 uLast;
out vec4 oColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float LumaAt(ivec2 p) { return Luma(texelFetch(uImage, clamp(p, ivec2(0), uLast), 0).rgb); }
vec3 Tap(vec2 uv) { return texture(uImage, min(uv, uMaxUv)).rgb; }
void main() {
#ifdef TINTS_COPY
    oColor = vec4(Tap(vUv), 1.0);
#else
    vec2 uv = vUv * uScale;
    vec3 m = Tap(uv);
    ivec2 p = ivec2(uv / uTexel);
    float lNW = LumaAt(p + ivec2(-1, -1));
    float lNE = LumaAt(p + ivec2(1, -1));
    float lSW = LumaAt(p + ivec2(-1, 1));
    float lSE = LumaAt(p + ivec2(1, 1));
    float lM = Luma(m);
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    bool noEdge = lMax - lMin < max(0.04, lMax * 0.1);
#ifdef TINTS_MARK
    oColor = vec4(m, 1.0);
    gl_FragDepth = noEdge ? 1.0 : 0.0;
#else
    if (noEdge) {
        oColor = vec4(m, 1.0);
        return;
    }
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * 0.03125, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * uTexel;
    vec3 a = 0.5 * (Tap(uv + dir * (1.0 / 3.0 - 0.5)) + Tap(uv + dir * (2.0 / 3.0 - 0.5)));
    vec3 b = a * 0.5 + 0.25 * (Tap(uv - dir * 0.5) + Tap(uv + dir * 0.5));
    float lB = Luma(b);
    oColor = vec4((lB < lMin || lB > lMax) ? a : b, 1.0);
#endif
#endif
}
)";

}  // namespace

Antialias::~Antialias() {
    Release();
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

void Antialias::Release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteTextures(1, &color_);
    if (depthStencil_) glDeleteRenderbuffers(1, &depthStencil_);
    fbo_ = color_ = depthStencil_ = 0;
    width_ = height_ = 0;
}

bool Antialias::Init(std::string* error) {
    for (Pass* p : {&smooth_, &mark_, &copy_}) {
        const bool copy = p == &copy_, mark = p == &mark_;
        if (!p->shader.Build(copy ? "scene copy" : mark ? "antialias edges" : "antialias", copy ? kCopyVertex : kVertex,
                             kFragment, error,
                             copy ? "#define TINTS_COPY\n" : mark ? "#define TINTS_MARK\n" : ""))
            return false;
        p->texel = p->shader.Uniform("uTexel");
        p->scale = p->shader.Uniform("uScale");
        p->maxUv = p->shader.Uniform("uMaxUv");
        p->last = p->shader.Uniform("uLast");
        p->shader.Use();
        glUniform1i(p->shader.Uniform("uImage"), 0);
    }
    glGenVertexArrays(1, &vao_);
    return !CheckGL("antialias set-up");
}

bool Antialias::Begin(int w, int h) {
    if (broken_ || w <= 0 || h <= 0) return false;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo_);
    if (w != width_ || h != height_) {
        Release();
        glGenTextures(1, &color_);
        glBindTexture(GL_TEXTURE_2D, color_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenRenderbuffers(1, &depthStencil_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Log::Warning("offscreen image not available; drawing without smoothing");
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo_));
            Release();
            broken_ = true;
            return false;
        }
        width_ = w;
        height_ = h;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return true;
}

int Antialias::Resolve(const Viewport& vp, int drawnWidth, int drawnHeight, bool smooth) {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo_));
    glViewport(vp.x, vp.y, vp.width, vp.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    const int dw = std::clamp(drawnWidth, 1, width_), dh = std::clamp(drawnHeight, 1, height_);
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, color_);
    glBindVertexArray(vao_);
    auto draw = [&](const Pass& p) {
        p.shader.Use();
        glUniform2f(p.texel, 1.0f / w, 1.0f / h);
        glUniform2f(p.scale, static_cast<float>(dw) / w, static_cast<float>(dh) / h);
        glUniform2f(p.maxUv, (static_cast<float>(dw) - 0.5f) / w, (static_cast<float>(dh) - 0.5f) / h);
        glUniform2i(p.last, dw - 1, dh - 1);
        if (&p == &copy_)
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        else
            glDrawArrays(GL_TRIANGLES, 0, 3);
    };
    if (!smooth) {
        draw(copy_);
    } else {
        // A CPU rasteriser runs both sides of a branch, so one pass paid for the blend
        // along an edge at every pixel. Here the first pass copies each pixel and
        // marks the edges in the window's depth (0 on an edge, 1 elsewhere); the
        // second blends where the depth test finds a mark, and the rasteriser skips
        // shading blocks of pixels without one. Without a depth buffer the test
        // passes everywhere and the second pass gives what one pass did.
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_ALWAYS);
        draw(mark_);
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_GREATER);  // the triangle lies at depth 0.5
        draw(smooth_);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        glDisable(GL_DEPTH_TEST);
    }
    glBindVertexArray(0);
    return smooth ? 2 : 1;
}

}  // namespace tints::render
