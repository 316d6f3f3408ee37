// The UI pass: canvases drawn over the scene in tree order, scaled from their
// reference resolution to the (letterboxed) viewport.
//
// What it reads: Canvas (referenceResolution, sortOrder), RectUI through
// UI::RectOf, the object's rotation about the screen axis, UIGroup alpha, Image
// and FillImage (colour, sprite, `visible`; fill method, amount, direction: horizontal
// fills grow from the left, vertical from the bottom, radial from the top) and
// TextLabel (text, size scaled with the object, colour, alignment, outline).
// Sprites are shapes drawn as distance functions: "rect", "round" (rounded
// rectangle), "pill", "circle" (an ellipse in a non-square rect), "ring", "star",
// "triangle", "play", "arrow", "heart", "check", "cross", "coin", "glow" (soft
// radial light), "gradient" (lighter at the top). An unknown name draws a rect
// and is logged once.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/Math.h"
#include "platform/UI.h"
#include "render/GL.h"
#include "render/Shader.h"
#include "render/Viewport.h"

namespace tints {
class Engine;
class GameObject;
}  // namespace tints

namespace tints::render {

class Font;

class UIRenderer {
public:
    UIRenderer() = default;
    ~UIRenderer();
    UIRenderer(const UIRenderer&) = delete;
    UIRenderer& operator=(const UIRenderer&) = delete;

    bool Init(Font* font, std::string* error);

    // Starts a batch in canvas units of `canvasSize` mapped onto vp.
    void Begin(const Viewport& vp, Vec2 canvasSize);
    // Every active canvas of the scene, by sort order, then tree order.
    void AddCanvases(const Engine& engine);
    // Drawing in canvas units (origin bottom-left), for overlays of the app.
    void AddSprite(std::string_view sprite, UIRect r, Color c, float rotationDeg = 0);
    void AddFill(std::string_view sprite, UIRect r, Color c, FillMethod method, float amount, bool clockwise);
    void AddText(std::string_view text, UIRect r, float fontSize, Color c, TextAlign align = TextAlign::Center,
                 float outline = 0, Color outlineColor = {0, 0, 0, 0.55f});
    // Uploads and draws everything added since Begin.
    void Flush();
    // Draws one pixel (in the middle of vp, into the bound framebuffer) with each
    // shader variant, so a driver that compiles per draw state does it before play
    // rather than when a rarer shape first shows. Returns how many draws that took.
    int WarmUp(const Viewport& vp);

    Vec2 CanvasSize() const { return canvas_; }
    // What the last Flush drew, for the frame log.
    int LastDrawCount() const { return lastDraws_; }
    long LastTriangleCount() const { return lastTriangles_; }

private:
    struct Vertex {
        float x, y, lx, ly, hx, hy;
        uint8_t r, g, b, a;
        float kind, method, fill, clockwise;
    };
    int SpriteKind(std::string_view name);
    void AddShape(int kind, UIRect r, Color c, Vec2 pivot, float angle, int method, float fill, bool clockwise);
    void AddObject(const GameObject& obj, float alpha);
    void AddTextPixels(std::string_view text, UIRect px, float sizePx, Color c, TextAlign align, float threshold,
                       Vec2 pivot, float angle);
    void PushQuad(const Vec2 corners[4], const Vec2 local[4], Vec2 half, Color c, float kind, float method, float fill,
                  float clockwise);

    // Quads from `firstQuad` on, up to the next run, draw with one shader variant.
    struct Run {
        int variant;
        size_t firstQuad;
    };
    struct Program {
        Shader shader;
        GLint viewport = -1, pxPerUnit = -1;
    };

    Font* font_ = nullptr;
    Program programs_[3];  // by shaders::UIVariant
    GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
    size_t vboBytes_ = 0, indexQuads_ = 0;
    std::vector<Vertex> verts_;
    std::vector<Run> runs_;
    std::vector<uint32_t> indices_;
    Viewport vp_;
    Vec2 canvas_{1080, 1920};
    float scale_ = 0.5f;  // pixels per canvas unit
    int lastDraws_ = 0;
    long lastTriangles_ = 0;
    std::unordered_set<std::string> warned_;
    // Scratch for text layout, kept to avoid allocating per label.
    std::vector<std::pair<size_t, size_t>> lines_;
    std::vector<const Canvas*> canvases_;
};

}  // namespace tints::render
