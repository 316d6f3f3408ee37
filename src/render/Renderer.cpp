#include "render/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

#include "platform/CompilerPages.h"
#include "platform/Engine.h"
#include "platform/HouseAds.h"
#include "platform/UI.h"
#include "render/AdOverlay.h"
#include "render/Antialias.h"
#include "render/Font.h"
#include "render/GL.h"
#include "render/SceneRenderer.h"
#include "render/UIRenderer.h"

namespace tints::render {

// Generated at build time from DejaVu Sans Bold, cut to ASCII (font/LICENSE; EmbedFile.cmake).
extern const unsigned char kUiFont[];
extern const std::size_t kUiFontSize;

// Glyphs rasterised ahead of use after each frame, until printable ASCII is all there.
constexpr int kGlyphsAheadPerFrame = 2;

struct Renderer::Parts {
    Font font;
    SceneRenderer scene;
    Antialias antialias;
    UIRenderer ui;
    AdSdk::HouseOverlay ad;
};

Renderer::Renderer() : parts_(std::make_unique<Parts>()) {}
Renderer::~Renderer() = default;

bool Renderer::Init(std::string* error) {
    if (!parts_->font.Init(kUiFont, kUiFontSize, error)) return false;
    if (!parts_->scene.Init(error)) return false;
    if (!parts_->antialias.Init(error)) return false;
    if (!parts_->ui.Init(&parts_->font, error)) return false;
    // Every program is linked: the compiler's own tables (its built-in functions, a few
    // megabytes in a software driver) can go. A later compile would make them again.
    glReleaseShaderCompiler();
    // Loading the driver mapped half its compiler already.
    CompilerPages::Note();
    CompilerPages::Release();
    return !CheckGL("renderer set-up");
}

namespace {
// A phone has no mouse: the page's players tap.
#ifdef __EMSCRIPTEN__
constexpr const char* kResumePrompt = "Tap to resume";
#else
constexpr const char* kResumePrompt = "Click to resume";
#endif

// A browser answers glGetError by a round trip to its GPU process, which holds the frame
// up; a check every few seconds there still reports a broken state.
#ifdef __EMSCRIPTEN__
constexpr int kFramesPerGLCheck = 120;
#else
constexpr int kFramesPerGLCheck = 1;
#endif

int StalledSince(WarmClock::time_point issued) {
    return std::chrono::duration<double, std::milli>(WarmClock::now() - issued).count() > kCompileStallMs ? 1 : 0;
}

// What a phone puts over its insets, so a picture with --safe-area shows where they
// are: each inset shaded, a camera cut-out at the top (or the side a phone turned
// over holds it on), a home indicator at the bottom.
void DrawInsets(UIRenderer& ui, const CanvasLayout& l, const ScreenInsets& px) {
    const float ppu = l.pixelsPerUnit > 0 ? l.pixelsPerUnit : 1;
    const float top = px.top / ppu, bottom = px.bottom / ppu, left = px.left / ppu, right = px.right / ppu;
    const Color band{0, 0, 0, 0.3f}, ink{0.02f, 0.02f, 0.03f, 1};
    const Vec2 c = l.size * 0.5f;
    if (top > 0) {
        ui.AddSprite("rect", {{0, l.size.y - top}, l.size}, band);
        const float w = std::min(l.size.x * 0.36f, 420.0f), h = top * 0.8f;
        ui.AddSprite("pill", {{c.x - w * 0.5f, l.size.y - top * 0.1f - h}, {c.x + w * 0.5f, l.size.y - top * 0.1f}}, ink);
    }
    if (bottom > 0) {
        ui.AddSprite("rect", {{0, 0}, {l.size.x, bottom}}, band);
        const float w = std::min(l.size.x * 0.34f, 400.0f), h = std::min(bottom * 0.25f, 16.0f);
        ui.AddSprite("pill", {{c.x - w * 0.5f, bottom * 0.5f - h * 0.5f}, {c.x + w * 0.5f, bottom * 0.5f + h * 0.5f}},
                     Color{1, 1, 1, 0.85f});
    }
    if (left > 0) {
        ui.AddSprite("rect", {{0, bottom}, {left, l.size.y - top}}, band);
        const float h = std::min(l.size.y * 0.36f, 420.0f), w = left * 0.8f;
        ui.AddSprite("pill", {{left * 0.1f, c.y - h * 0.5f}, {left * 0.1f + w, c.y + h * 0.5f}}, ink);
    }
    if (right > 0) ui.AddSprite("rect", {{l.size.x - right, bottom}, {l.size.x, l.size.y - top}}, band);
}

}  // namespace

void Renderer::DrawFrame(const Engine& engine, int width, int height, const FrameExtras& extras) {
    clock_ += 1.0 / 30.0;
    viewport_ = Viewport{0, 0, width, height};

    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    // Every pixel is drawn anew below (the pass out of the offscreen image, or the
    // scene's own clear without it), so a clear here would be one more full-screen
    // layer for a CPU rasteriser. Saying the old frame is not needed spares a tiled
    // GPU reading it back, which is all the clear was for.
    const GLenum window[] = {GL_COLOR, GL_DEPTH, GL_STENCIL};
    glInvalidateFramebuffer(GL_FRAMEBUFFER, 3, window);

    // The scene goes through the offscreen image and the smoothing pass (or a plain
    // copy); the UI draws its own smooth edges at full resolution.
    counts_ = FrameCounts{};
    auto stage = [last = WarmClock::now()](double& ms) mutable {
        const auto now = WarmClock::now();
        ms = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
    };
    if (parts_->antialias.Begin(viewport_.width, viewport_.height)) {
        const int sw = std::max(1, static_cast<int>(static_cast<float>(viewport_.width) * sceneScale_ + 0.5f));
        const int sh = std::max(1, static_cast<int>(static_cast<float>(viewport_.height) * sceneScale_ + 0.5f));
        parts_->scene.Draw(engine, Viewport{0, 0, sw, sh});
        stage(counts_.sceneMs);
        const int passes = parts_->antialias.Resolve(viewport_, sw, sh, smoothing_);
        stage(counts_.outMs);
        counts_.draws += passes;
        counts_.triangles += passes;
    } else {
        parts_->scene.Draw(engine, viewport_);
        stage(counts_.sceneMs);
    }

    // The scene's walk of the tree has met the canvas already.
    const std::optional<Vec2> seen = parts_->scene.LastCanvasResolution();
    layout_ = LayoutCanvas(engine.screen, seen ? *seen : CanvasResolution(engine));
    const Vec2 canvas = layout_.size;
    const UIRect safe = layout_.safe;

    UIRenderer& ui = parts_->ui;
    ui.Begin(viewport_, canvas);
    ui.AddCanvases(engine);
    if (AdSdk::HouseAds* house = AdSdk::HouseAds::Current()) {
        house->Overlay(parts_->ad);
        DrawAdOverlay(ui, layout_, parts_->ad, static_cast<float>(clock_));
    }
    if (extras.paused) {
        ui.AddSprite("rect", {{0, 0}, canvas}, Color{0.03f, 0.03f, 0.06f, 0.62f});
        Vec2 c = safe.Center();
        ui.AddSprite("circle", {{c.x - 120, c.y + 60}, {c.x + 120, c.y + 300}}, Color{1, 1, 1, 0.92f});
        ui.AddSprite("play", {{c.x - 40, c.y + 125}, {c.x + 60, c.y + 235}}, Color::Hex(0x23263a));
        ui.AddText("PAUSED", {{safe.min.x, c.y - 100}, {safe.max.x, c.y}}, 110, Color::White(), TextAlign::Center, 6);
        ui.AddText(kResumePrompt, {{safe.min.x, c.y - 220}, {safe.max.x, c.y - 130}}, 56, Color{1, 1, 1, 0.85f},
                   TextAlign::Center, 4);
    }
    if (extras.showInsets) DrawInsets(ui, layout_, engine.screen.safeArea);
    // Under the HUD's top row (timer, progress, coins), clear of every readout.
    if (!extras.status.empty())
        ui.AddText(extras.status, {{safe.min.x + 24, safe.max.y - 316}, {safe.max.x - 24, safe.max.y - 260}}, 38,
                   Color{1, 1, 1, 0.95f}, TextAlign::Center, 5, Color{0, 0, 0, 0.7f});
    const auto flushed = WarmClock::now();
    ui.Flush();
    stage(counts_.uiMs);
    counts_.stalledDraws += StalledSince(flushed) + parts_->scene.LastStalledDraws();
    if (counts_.stalledDraws > 0) CompilerPages::Release();
    // A distance-field glyph costs about a millisecond (several in a browser): all of
    // ASCII before the first frame held it back by a third of a second on the web.
    parts_->font.BakeAhead(kGlyphsAheadPerFrame);
    counts_.draws += parts_->scene.LastDrawCount() + ui.LastDrawCount();
    counts_.triangles += parts_->scene.LastTriangleCount() + ui.LastTriangleCount();
    const long uploads = parts_->scene.TextureUploads() + parts_->font.Uploads();
    counts_.textureUploads = static_cast<int>(uploads - uploadsSeen_);
    uploadsSeen_ = uploads;
    if (++framesSinceGLCheck_ >= kFramesPerGLCheck) {
        framesSinceGLCheck_ = 0;
        CheckGL("frame");
    }
}

bool Renderer::WarmUp(const Engine& engine, double budgetMs) {
    const Viewport full{0, 0, viewport_.width, viewport_.height};
    if (Warm() || full.width <= 0 || full.height <= 0) return Warm();
    const auto until =
        WarmClock::now() + std::chrono::duration_cast<WarmClock::duration>(std::chrono::duration<double, std::milli>(budgetMs));
    if (warmStage_ == WarmStage::Plan) {
        parts_->scene.PlanWarmUp(engine);
        // The UI's few variants cost little: the HUD's shapes come with the first touch.
        warmOtherDraws_ += parts_->ui.WarmUp(viewport_);
        CompilerPages::Release();
        warmStage_ = WarmStage::Scene;
    }
    const bool offscreen = parts_->antialias.Begin(full.width, full.height);
    if (warmStage_ == WarmStage::Scene) {
        if (parts_->scene.WarmUp(offscreen ? full : viewport_, until))
            warmStage_ = offscreen ? WarmStage::Smooth : WarmStage::Done;
    }
    // Both ways out of the image; the frame draws over whatever they leave.
    while (offscreen && (warmStage_ == WarmStage::Smooth || warmStage_ == WarmStage::Copy) && WarmClock::now() < until) {
        const bool smooth = warmStage_ == WarmStage::Smooth;
        warmOtherDraws_ += parts_->antialias.Resolve(viewport_, smooth ? full.width : full.width / 2,
                                                     smooth ? full.height : full.height / 2, smooth);
        warmStage_ = smooth ? WarmStage::Copy : WarmStage::Done;
        CompilerPages::Release();
    }
    if (offscreen) parts_->antialias.End();
    CheckGL("warm-up");
    return Warm();
}

int Renderer::WarmDraws() const { return parts_->scene.WarmDraws() + warmOtherDraws_; }

bool Renderer::Capture(std::vector<uint8_t>& rgba, int& width, int& height) {
    width = viewport_.width;
    height = viewport_.height;
    if (width <= 0 || height <= 0) return false;
    const size_t row = static_cast<size_t>(width) * 4;
    rgba.resize(row * static_cast<size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(viewport_.x, viewport_.y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (CheckGL("reading the frame back")) return false;
    // GL rows run bottom-up; image files run top-down.
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = &rgba[static_cast<size_t>(y) * row];
        uint8_t* b = &rgba[static_cast<size_t>(height - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    // The frame is opaque whatever alpha the blending left behind.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return true;
}

int Renderer::ErrorCount() const { return GLErrorCount(); }

}  // namespace tints::render
