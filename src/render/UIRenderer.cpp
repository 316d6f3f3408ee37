/*
 * Collects UI shapes and text as quads in one vertex list and draws them in the order they were
 * added. Begin fixes the viewport and the scale from canvas units to pixels, so it has to come
 * before the Add methods, which scale at once. Sprites, labels and whole canvas trees pass through
 * AddShape or AddTextPixels and end in PushQuad, which starts a new run when the shader variant
 * changes. Flush uploads the list and makes one draw call per run; it needs a successful Init.
 */
#include "render/UIRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "render/Font.h"
#include "render/UIShaders.h"

namespace tints::render {
namespace {

// Cap height of DejaVu Sans Bold in em: a line is centred on its capitals, which is
// what the eye reads as centred.
constexpr float kCapHeight = 0.73f;

uint8_t Byte(float v) { return static_cast<uint8_t>(Clamp01(v) * 255.0f + 0.5f); }

// The distance-field level where an outline of `outlinePx` screen pixels around text
// of `sizePx` pixels ends (the glyph's own edge is at 0.5).
float OutlineThreshold(float outlinePx, float sizePx) {
    // The outline is first converted to atlas pixels: 4 screen pixels at twice the bake size are 2
    // atlas pixels. The level then drops by 128 / 255 over kSpread of them. The floor of 0.03
    // keeps out texels that read 0, which a threshold of 0 would let through.
    float atlasPx = outlinePx / std::max(sizePx / Font::kBakeEm, 1e-3f);
    return std::max(0.5f - atlasPx * (128.0f / Font::kSpread) / 255.0f, 0.03f);
}

Vec2 Rotate(Vec2 p, Vec2 centre, float angle) {
    if (angle == 0) return p;
    float c = std::cos(angle), s = std::sin(angle);
    Vec2 d = p - centre;
    return {centre.x + d.x * c - d.y * s, centre.y + d.x * s + d.y * c};
}

// The object's turn about the screen axis, from its world rotation.
float ScreenAngle(const GameObject& obj) {
    Vec3 r = obj.Rotation() * Vec3::Right();
    // The object's right axis points along the view axis here, as after a quarter turn about y, so
    // it has no direction on the screen to measure.
    if (std::fabs(r.x) < 1e-6f && std::fabs(r.y) < 1e-6f) return 0;
    return std::atan2(r.y, r.x);
}

}  // namespace

UIRenderer::~UIRenderer() {
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

// The font is not owned and has to outlive the renderer's use of it. A variant that fails to build
// ends the set-up before a buffer exists, with the reason in error.
bool UIRenderer::Init(Font* font, std::string* error) {
    font_ = font;
    static_assert(std::extent_v<decltype(programs_)> == shaders::kUIVariants);
    for (int v = 0; v < shaders::kUIVariants; ++v) {
        Program& p = programs_[v];
        if (!p.shader.Build("ui", shaders::kUIVertex, shaders::kUIFragment, error, shaders::kUIVariantDefines[v]))
            return false;
        // A variant that does not use a uniform gets -1 for it, and GL ignores writes to -1, so
        // Flush can set both without asking which variant it has.
        p.viewport = p.shader.Uniform("uViewport");
        p.pxPerUnit = p.shader.Uniform("uPxPerUnit");
        p.shader.Use();
        glUniform1i(p.shader.Uniform("uAtlas"), 0);
    }
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // The index buffer binding belongs to the vertex array object, so it is made while vao_ is
    // bound. The vertex buffer is captured by the glVertexAttribPointer calls instead.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    auto at = [](size_t off) { return reinterpret_cast<const void*>(off); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, lx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, hx)));
    glEnableVertexAttribArray(3);
    // Normalised, so the four colour bytes at offset 24 reach the shader as 0 to 1. The four
    // parameters follow at 28, which makes a vertex 44 bytes.
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(Vertex, r)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, kind)));
    glBindVertexArray(0);
    verts_.reserve(4096);
    runs_.reserve(256);
    return !CheckGL("ui renderer set-up");
}

// One scale, taken from the width, serves both axes: 540 pixels over 1080 units give 0.5. A
// viewport flatter than the canvas would therefore cut off its top. A canvas size that is not
// positive falls back to 1080 x 1920, and quads not yet flushed are dropped.
void UIRenderer::Begin(const Viewport& vp, Vec2 canvasSize) {
    vp_ = vp;
    canvas_ = canvasSize.x > 0 && canvasSize.y > 0 ? canvasSize : Vec2{1080, 1920};
    scale_ = static_cast<float>(vp.width) / canvas_.x;
    verts_.clear();
    runs_.clear();
}

int UIRenderer::SpriteKind(std::string_view name) {
    struct Entry {
        const char* name;
        int kind;
    };
    // The numbers are the kinds that Shape in the fragment shader tests for, so the two must
    // change together. 0 is left out because it marks a glyph.
    static const Entry kSprites[] = {
        {"rect", 1},     {"", 1},         {"square", 1},  {"round", 2},   {"rounded", 2},  {"button", 2},
        {"pill", 3},     {"circle", 4},   {"dot", 4},     {"ellipse", 4}, {"ring", 5},     {"star", 6},
        {"triangle", 7}, {"play", 8},     {"arrow", 9},   {"heart", 10},  {"check", 11},   {"cross", 12},
        {"close", 12},   {"x", 12},       {"coin", 13},   {"glow", 14},   {"soft", 14},    {"gradient", 15},
        {"gear", 16},
    };
    for (const Entry& e : kSprites)
        if (name == e.name) return e.kind;
    if (warned_.insert(std::string(name)).second)
        Log::Warning("UI sprite \"" + std::string(name) + "\" is unknown; drawn as a rect");
    return 1;
}

// Corners come as bottom-left, bottom-right, top-right, top-left, the order the indices in Flush
// rely on. For a glyph, local holds atlas coordinates and half the edge threshold and scale.
void UIRenderer::PushQuad(const Vec2 corners[4], const Vec2 local[4], Vec2 half, Color c, float kind, float method,
                          float fill, float clockwise) {
    const int variant = shaders::UIVariantOf(static_cast<int>(kind), static_cast<int>(method));
    // Runs are split, not sorted by variant, because blended quads must keep their order. This
    // precedes the push so that the run gets the index of the quad about to be added: rect, rect,
    // glyph, rect give runs at 0, 2 and 3.
    if (runs_.empty() || runs_.back().variant != variant) runs_.push_back({variant, verts_.size() / 4});
    for (int i = 0; i < 4; ++i)
        verts_.push_back({corners[i].x, corners[i].y, local[i].x, local[i].y, half.x, half.y, Byte(c.r), Byte(c.g),
                          Byte(c.b), Byte(c.a), kind, method, fill, clockwise});
}

void UIRenderer::AddShape(int kind, UIRect r, Color c, Vec2 pivot, float angle, int method, float fill,
                          bool clockwise) {
    if (c.a <= 0.001f) return;
    Vec2 mn = r.min * scale_, mx = r.max * scale_;
    Vec2 half = (mx - mn) * 0.5f;
    if (half.x <= 0 || half.y <= 0) return;
    // One pixel of margin so the smoothed edge is not cut by the quad.
    Vec2 pad{1.5f, 1.5f};
    Vec2 lo = mn - pad, hi = mx + pad;
    Vec2 centre = (mn + mx) * 0.5f;
    Vec2 pv = pivot * scale_;
    Vec2 corners[4] = {Rotate(lo, pv, angle), Rotate({hi.x, lo.y}, pv, angle), Rotate(hi, pv, angle),
                       Rotate({lo.x, hi.y}, pv, angle)};
    // Local positions stay unrotated and the shader measures the shape in them, so it turns with
    // the quad. Fills are cut in them too: with half.x = 50, a horizontal fill of 0.25 keeps local
    // x up to -25.
    Vec2 local[4] = {lo - centre, Vec2{hi.x, lo.y} - centre, hi - centre, Vec2{lo.x, hi.y} - centre};
    PushQuad(corners, local, half, c, static_cast<float>(kind), static_cast<float>(method), Clamp01(fill),
             clockwise ? 1.0f : 0.0f);
}

void UIRenderer::AddSprite(std::string_view sprite, UIRect r, Color c, float rotationDeg) {
    AddShape(SpriteKind(sprite), r, c, r.Center(), rotationDeg * kDeg2Rad, 0, 1, true);
}

void UIRenderer::AddFill(std::string_view sprite, UIRect r, Color c, FillMethod method, float amount,
                         bool clockwise) {
    // These are the method numbers the fragment shader compares with; 0, as AddSprite passes,
    // means no cut.
    int m = method == FillMethod::Horizontal ? 1 : method == FillMethod::Vertical ? 2 : 3;
    AddShape(SpriteKind(sprite), r, c, r.Center(), 0, m, amount, clockwise);
}

void UIRenderer::AddText(std::string_view text, UIRect r, float fontSize, Color c, TextAlign align, float outline,
                         Color outlineColor) {
    UIRect px{r.min * scale_, r.max * scale_};
    float sizePx = fontSize * scale_;
    // The outline goes first so that the text covers its inside. Both passes get the same layout,
    // since the threshold plays no part in it. If the text is shrunk to fit, the outline thins in
    // proportion, its threshold being a distance in atlas pixels.
    if (outline > 0)
        AddTextPixels(text, px, sizePx, outlineColor, align, OutlineThreshold(outline * scale_, sizePx), px.Center(), 0);
    AddTextPixels(text, px, sizePx, c, align, 0.5f, px.Center(), 0);
}

void UIRenderer::AddTextPixels(std::string_view text, UIRect px, float sizePx, Color c, TextAlign align,
                               float threshold, Vec2 pivot, float angle) {
    if (!font_ || !font_->Ready() || text.empty() || sizePx < 1 || c.a <= 0.001f) return;
    // Lines: hard breaks, then word wrap at the rect's width (when it has one).
    lines_.clear();
    float maxWidth = px.Size().x;
    // sizePx is captured by reference, so after the shrink further down the same call gives the
    // reduced widths. NextCodepoint moves i on, which is why the loop has no step.
    auto width = [&](size_t from, size_t to) {
        float w = 0;
        uint32_t prev = 0;
        for (size_t i = from; i < to;) {
            uint32_t cp = Font::NextCodepoint(text, i);
            if (prev) w += font_->Kerning(prev, cp);
            w += font_->Get(cp).advance;
            prev = cp;
        }
        return w * sizePx;
    };
    size_t start = 0;
    // The <= gives text that ends in a newline a last, empty line, which counts when the block is
    // centred.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        size_t lineStart = start;
        if (maxWidth > 1) {
            // Greedy: take words while they fit; a single long word overflows.
            size_t lastBreak = std::string_view::npos;
            // With room for five characters of equal width, "aa bb cc" still fits at the space at
            // 5. The check after the loop finds the whole too wide, so the lines are 0 to 5 and 6
            // to 8, and the space between belongs to neither.
            for (size_t i = start; i < end; ++i) {
                if (text[i] != ' ') continue;
                if (width(lineStart, i) > maxWidth && lastBreak != std::string_view::npos) {
                    lines_.push_back({lineStart, lastBreak});
                    lineStart = lastBreak + 1;
                }
                lastBreak = i;
            }
            if (width(lineStart, end) > maxWidth && lastBreak != std::string_view::npos && lastBreak >= lineStart) {
                lines_.push_back({lineStart, lastBreak});
                lineStart = lastBreak + 1;
            }
        }
        lines_.push_back({lineStart, end});
        if (end == text.size()) break;
        start = end + 1;
    }

    // A word wider than its box (a long praise word in a big font, say) shrinks the
    // whole text to fit rather than spilling past the box and the screen's edges.
    if (maxWidth > 1) {
        float widest = 0;
        for (const auto& [from, to] : lines_) widest = std::max(widest, width(from, to));
        // The line breaks found at the old size are kept. A widest line of 300 pixels in a box of
        // 240 takes size 40 to 32.
        if (widest > maxWidth) sizePx *= maxWidth / widest;
    }
    float lineH = font_->LineHeight() * sizePx;
    float n = static_cast<float>(lines_.size());
    float baseline = px.Center().y + (n - 1) * lineH * 0.5f - kCapHeight * sizePx * 0.5f;
    float perAtlasPx = sizePx / Font::kBakeEm;
    for (const auto& [from, to] : lines_) {
        float w = width(from, to);
        float x = align == TextAlign::Left    ? px.min.x
                  : align == TextAlign::Right ? px.max.x - w
                                              : px.Center().x - w * 0.5f;
        uint32_t prev = 0;
        for (size_t i = from; i < to;) {
            uint32_t cp = Font::NextCodepoint(text, i);
            if (prev) x += font_->Kerning(prev, cp) * sizePx;
            const Font::Glyph& g = font_->Get(cp);
            if (g.hasQuad) {
                Vec2 lo{x + g.x0 * sizePx, baseline + g.y0 * sizePx};
                Vec2 hi{x + g.x1 * sizePx, baseline + g.y1 * sizePx};
                Vec2 corners[4] = {Rotate(lo, pivot, angle), Rotate({hi.x, lo.y}, pivot, angle),
                                   Rotate(hi, pivot, angle), Rotate({lo.x, hi.y}, pivot, angle)};
                // Atlas rows run top-down; the quad's bottom takes the glyph's last row.
                Vec2 uv[4] = {{g.u0, g.v1}, {g.u1, g.v1}, {g.u1, g.v0}, {g.u0, g.v0}};
                PushQuad(corners, uv, {threshold, perAtlasPx}, c, 0, 0, 1, 1);
            }
            x += g.advance * sizePx;
            prev = cp;
        }
        baseline -= lineH;
    }
}

// Draws the object before its children, so they cover it. Group alphas multiply down the tree by
// at most 1, so what has faded out stays invisible further down. An inactive object hides its
// subtree, whereas `visible` affects just its own component.
void UIRenderer::AddObject(const GameObject& obj, float alpha) {
    if (!obj.ActiveSelf()) return;
    if (const UIGroup* g = obj.GetComponent<UIGroup>(); g && g->Enabled()) alpha *= Clamp01(g->alpha);
    if (alpha > 0.001f) {
        const Image* img = obj.GetComponent<Image>();
        const FillImage* fill = obj.GetComponent<FillImage>();
        const TextLabel* label = obj.GetComponent<TextLabel>();
        if ((img && img->visible && img->Enabled()) || (fill && fill->visible && fill->Enabled()) ||
            (label && label->visible && label->Enabled())) {
            UIRect r = UI::RectOf(obj);
            const RectUI* ru = obj.GetComponent<RectUI>();
            Vec2 pivot = ru ? Vec2{r.min.x + ru->pivot.x * (r.max.x - r.min.x), r.min.y + ru->pivot.y * (r.max.y - r.min.y)}
                            : r.Center();
            float angle = ScreenAngle(obj);
            if (img && img->visible && img->Enabled()) {
                Color c = img->color;
                c.a *= alpha;
                AddShape(SpriteKind(img->sprite), r, c, pivot, angle, 0, 1, true);
            }
            if (fill && fill->visible && fill->Enabled()) {
                Color c = fill->color;
                c.a *= alpha;
                int m = fill->method == FillMethod::Horizontal ? 1 : fill->method == FillMethod::Vertical ? 2 : 3;
                AddShape(SpriteKind(fill->sprite), r, c, pivot, angle, m, fill->fillAmount, fill->clockwise);
            }
            if (label && label->visible && label->Enabled() && !label->text.empty()) {
                // The sign is dropped because a mirrored object would give a negative size, which
                // AddTextPixels rejects. Font size 40 at object scale 1.5 and 0.5 pixels per unit
                // gives 30 pixels.
                float objScale = std::fabs(obj.LossyScale().y);
                float sizePx = label->fontSize * objScale * scale_;
                UIRect px{r.min * scale_, r.max * scale_};
                Vec2 pv = pivot * scale_;
                Color c = label->color;
                c.a *= alpha;
                if (label->outline > 0) {
                    Color oc = label->outlineColor;
                    oc.a *= alpha;
                    AddTextPixels(label->text, px, sizePx, oc, label->align,
                                  OutlineThreshold(label->outline * objScale * scale_, sizePx), pv, angle);
                }
                AddTextPixels(label->text, px, sizePx, c, label->align, 0.5f, pv, angle);
            }
        }
    }
    for (const auto& child : obj.Children()) AddObject(*child, alpha);
}

void UIRenderer::AddCanvases(const Engine& engine) {
    canvases_.clear();
    // Canvases sit anywhere in the tree; gather them in tree order.
    struct Walk {
        static void Run(const GameObject& o, std::vector<const Canvas*>& out) {
            if (!o.ActiveSelf()) return;
            if (const Canvas* c = o.GetComponent<Canvas>(); c && c->Enabled()) {
                out.push_back(c);
                // AddObject reaches a nested canvas as part of this one's tree, so walking on
                // would draw it twice. A disabled canvas does not stop the walk.
                return;
            }
            for (const auto& ch : o.Children()) Run(*ch, out);
        }
    };
    for (const auto& root : engine.Roots()) Walk::Run(*root, canvases_);
    std::stable_sort(canvases_.begin(), canvases_.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    for (const Canvas* c : canvases_) {
        const GameObject& co = c->Object();
        float alpha = 1;
        // AddObject applies the canvas object's own group, so the product here starts at the
        // parent.
        for (const GameObject* p = co.Parent(); p; p = p->Parent())
            if (const UIGroup* g = p->GetComponent<UIGroup>()) alpha *= Clamp01(g->alpha);
        AddObject(co, alpha);
    }
}

void UIRenderer::Flush() {
    lastDraws_ = 0;
    lastTriangles_ = 0;
    if (verts_.empty()) return;
    size_t quads = verts_.size() / 4;
    lastDraws_ = static_cast<int>(runs_.size());
    lastTriangles_ = static_cast<long>(quads * 2);
    if (quads > indexQuads_) {
        // Twice the need, and at least 1024, so that refills are rare: 100 quads give 1024, 600
        // give 1200. The indices depend on the quad number alone and stay valid between frames;
        // quad 3 gets 12, 13, 14, 12, 14, 15.
        indexQuads_ = std::max<size_t>(quads * 2, 1024);
        indices_.resize(indexQuads_ * 6);
        for (size_t q = 0; q < indexQuads_; ++q) {
            auto b = static_cast<uint32_t>(q * 4);
            uint32_t* i = &indices_[q * 6];
            i[0] = b, i[1] = b + 1, i[2] = b + 2, i[3] = b, i[4] = b + 2, i[5] = b + 3;
        }
        glBindVertexArray(vao_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(uint32_t)),
                     indices_.data(), GL_STATIC_DRAW);
    }
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    size_t bytes = verts_.size() * sizeof(Vertex);
    if (bytes > vboBytes_) {
        vboBytes_ = bytes * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboBytes_), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), verts_.data());

    glViewport(vp_.x, vp_.y, vp_.width, vp_.height);
    // Draw order alone decides what covers what. Depth test and culling are still off on return,
    // so a later pass that needs them has to enable them.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque target stays opaque: source alpha 0.5 over 1
    // gives 0.5 + 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, font_ ? font_->Texture() : 0);
    for (size_t r = 0; r < runs_.size(); ++r) {
        const Program& p = programs_[runs_[r].variant];
        // A run ends where the next begins, the last one at the quad count. The draw offset is in
        // bytes: quad 10 starts at index 60, byte 240.
        const size_t first = runs_[r].firstQuad, end = r + 1 < runs_.size() ? runs_[r + 1].firstQuad : quads;
        p.shader.Use();
        glUniform2f(p.viewport, static_cast<float>(vp_.width), static_cast<float>(vp_.height));
        glUniform1f(p.pxPerUnit, scale_);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>((end - first) * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(first * 6 * sizeof(uint32_t)));
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    verts_.clear();
    runs_.clear();
}

int UIRenderer::WarmUp(const Viewport& vp) {
    if (vp.width <= 0 || vp.height <= 0) return 0;
    // Begin drops quads that wait for a Flush, so a warm-up must not come in the middle of a
    // batch.
    Begin(vp, canvas_);
    // A quad over the middle pixel for each variant: a glyph, a rect, a radial gear.
    const Vec2 mid{static_cast<float>(vp.x) + static_cast<float>(vp.width) * 0.5f,
                   static_cast<float>(vp.y) + static_cast<float>(vp.height) * 0.5f};
    const Vec2 corners[4] = {mid - Vec2{2, 2}, mid + Vec2{2, -2}, mid + Vec2{2, 2}, mid + Vec2{-2, 2}};
    const Vec2 local[4] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    const Color c{1, 1, 1, 1};
    // Kind 0 selects the text variant, kind 1 the plain one and kind 16 the full one, so the three
    // quads form three runs and the result is 3.
    PushQuad(corners, local, {0.5f, 1}, c, 0, 0, 1, 1);
    PushQuad(corners, local, {2, 2}, c, 1, 0, 1, 1);
    PushQuad(corners, local, {2, 2}, c, 16, 3, 0.5f, 1);
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(mid.x), static_cast<GLint>(mid.y), 1, 1);
    Flush();
    glDisable(GL_SCISSOR_TEST);
    return lastDraws_;
}

}  // namespace tints::render
