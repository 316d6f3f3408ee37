#include "render/Antialias.h"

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

// Four diagonal neighbours give the edge direction; two or four taps along it give
// the blend, kept only when it stays within the local contrast range.
constexpr const char* kFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
uniform sampler2D uImage;
uniform vec2 uTexel;
out vec4 oColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec3 m = texture(uImage, vUv).rgb;
    float lNW = Luma(texture(uImage, vUv + vec2(-1.0, -1.0) * uTexel).rgb);
    float lNE = Luma(texture(uImage, vUv + vec2(1.0, -1.0) * uTexel).rgb);
    float lSW = Luma(texture(uImage, vUv + vec2(-1.0, 1.0) * uTexel).rgb);
    float lSE = Luma(texture(uImage, vUv + vec2(1.0, 1.0) * uTexel).rgb);
    float lM = Luma(m);
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    if (lMax - lMin < max(0.04, lMax * 0.1)) {
        oColor = vec4(m, 1.0);
        return;
    }
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * 0.03125, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * uTexel;
    vec3 a = 0.5 * (texture(uImage, vUv + dir * (1.0 / 3.0 - 0.5)).rgb +
                    texture(uImage, vUv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(uImage, vUv - dir * 0.5).rgb + texture(uImage, vUv + dir * 0.5).rgb);
    float lB = Luma(b);
    oColor = vec4((lB < lMin || lB > lMax) ? a : b, 1.0);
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
    if (!shader_.Build("antialias", kVertex, kFragment, error)) return false;
    texelLoc_ = shader_.Uniform("uTexel");
    shader_.Use();
    glUniform1i(shader_.Uniform("uImage"), 0);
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

void Antialias::Resolve(const Viewport& vp) {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo_));
    glViewport(vp.x, vp.y, vp.width, vp.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    shader_.Use();
    glUniform2f(texelLoc_, 1.0f / static_cast<float>(width_), 1.0f / static_cast<float>(height_));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, color_);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

}  // namespace tints::render
