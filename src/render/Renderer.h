// The renderer the window drives: the scene, the UI canvases, the house-ad
// overlays and the window's own notes (frame rate, pause), one frame at a time.
//
//   Renderer r;  if (!r.Init(&error)) ...        // with a GLES 3 context current
//   each frame:  r.DrawFrame(engine, drawableWidth, drawableHeight, extras);
//   before DrawFrame, until true:  r.WarmUp(engine, budgetMs);  // r.SizeTo(w, h) first if no frame yet
//   screenshot:  r.Capture(pixels, w, h);        // the whole last frame
//
// The scene fills the surface; the UI is laid out on the engine's screen
// (engine.screen, platform/Screen.h), which the platform sets to the same surface.
//
// Drawing only reads the scene; it never changes game state, so a frame drawn or
// not drawn leaves the game exactly the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/UI.h"
#include "render/Viewport.h"

namespace tints {
class Engine;
}

namespace tints::render {

// What one frame cost the GPU side, for the frame log.
struct FrameCounts {
    int draws = 0;
    long triangles = 0;
    int textureUploads = 0;  // scene textures and font atlas, whole or partial
    int stalledDraws = 0;    // draws (or UI batches) that took a driver compile (kCompileStallMs)
    // Wall time of the frame's stages on the calling thread, ms. A CPU rasteriser draws
    // the scene's pixels only once the pass out of the image needs them, so that pass
    // holds the wait for them; the UI's pixels and the copy to the display wait in the
    // swap.
    double sceneMs = 0;  // walking the scene and issuing its draws
    double outMs = 0;    // the pass out of the offscreen image (smoothing or copy)
    double uiMs = 0;     // laying out and issuing the UI
};

struct FrameExtras {
    bool paused = false;    // a veil with "PAUSED" and how to go on
    std::string status;     // a small line in the top-left corner (frame rate); empty = none
    bool showInsets = false;  // draws the simulated notch and home indicator over the insets
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // False, with the reason, when shaders do not build or the font cannot be read.
    bool Init(std::string* error);
    // Draws a whole frame into the current framebuffer of the given pixel size.
    void DrawFrame(const Engine& engine, int width, int height, const FrameExtras& extras);
    // The surface of the last frame.
    Viewport GameViewport() const { return viewport_; }
    // The canvas of the last frame on that surface (for mapping clicks onto ad controls).
    const CanvasLayout& Layout() const { return layout_; }
    // Reads back the last frame, rows top to bottom, RGBA.
    bool Capture(std::vector<uint8_t>& rgba, int& width, int& height);
    // GL errors seen so far (each is also logged).
    int ErrorCount() const;
    // Compiles, by drawing a pixel with each, every shader and state combination the
    // engine's scene and templates can use, at the size of the last frame (or the one
    // given to SizeTo). A software driver takes 30-200 ms for each: call it before each
    // DrawFrame until it says true; each call starts no further draw once budgetMs has
    // passed. What play needs first is warmed first.
    bool WarmUp(const Engine& engine, double budgetMs);
    // The drawable's size ahead of the first frame, so the warm-up can come before it.
    void SizeTo(int width, int height) { viewport_ = Viewport{0, 0, width, height}; }
    bool Warm() const { return warmStage_ == WarmStage::Done; }
    // Warm-up draws so far.
    int WarmDraws() const;
    // The smoothing pass over the scene (on by default). A CPU rasteriser pays for it
    // with every pixel, so a window on a slow machine may turn it off.
    void SetSmoothing(bool on) { smoothing_ = on; }
    bool Smoothing() const { return smoothing_; }
    // The scene's resolution as a share of the game area's (0.25 to 1, default 1):
    // a slow machine draws fewer pixels and the smoothing pass scales them up.
    void SetSceneScale(float scale) { sceneScale_ = scale < 0.25f ? 0.25f : scale > 1 ? 1 : scale; }
    float SceneScale() const { return sceneScale_; }
    // Counts of the last DrawFrame.
    const FrameCounts& LastCounts() const { return counts_; }

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    Viewport viewport_;
    CanvasLayout layout_{{1080, 1920}, {{0, 0}, {1080, 1920}}, 0.5f};
    double clock_ = 0;
    bool smoothing_ = true;
    float sceneScale_ = 1;
    FrameCounts counts_;
    long uploadsSeen_ = 0;
    enum class WarmStage { Plan, Scene, Smooth, Copy, Done };
    WarmStage warmStage_ = WarmStage::Plan;
    int warmOtherDraws_ = 0;
    int framesSinceGLCheck_ = 0;
};

}  // namespace tints::render
