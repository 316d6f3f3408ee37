// User-interface pieces. UI objects are scene objects under a Canvas; an object's
// local x and y are its offset, in canvas units, from its anchor point in the
// parent's rectangle. The canvas is a portrait reference rectangle that the
// renderer scales into the window.
#pragma once

#include <functional>
#include <string>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Math.h"

namespace tints {

class Canvas final : public Behaviour<Canvas> {
public:
    Vec2 referenceResolution{1080, 1920};
    int sortOrder = 0;
};

// Size and anchoring of a UI object. Objects without one have size 0 and anchor
// at the parent's centre.
class RectUI final : public Behaviour<RectUI> {
public:
    RectUI() = default;
    explicit RectUI(Vec2 size_, Vec2 anchor_ = {0.5f, 0.5f}) : size(size_), anchor(anchor_) {}
    Vec2 size{100, 100};
    Vec2 anchor{0.5f, 0.5f};  // point in the parent's rectangle, 0..1, origin bottom-left
    Vec2 pivot{0.5f, 0.5f};   // point of this rectangle that sits on the anchor
};

class Image final : public Behaviour<Image> {
public:
    Image() = default;
    explicit Image(Color c, std::string sprite_ = "rect") : color(c), sprite(std::move(sprite_)) {}
    Color color = Color::White();
    std::string sprite = "rect";  // a procedural shape the renderer knows: rect, round, circle, ring, star, ...
    bool visible = true;
};

enum class FillMethod { Horizontal, Vertical, Radial360 };

class FillImage final : public Behaviour<FillImage> {
public:
    FillImage() = default;
    explicit FillImage(Color c, FillMethod m = FillMethod::Horizontal, std::string sprite_ = "rect")
        : color(c), method(m), sprite(std::move(sprite_)) {}
    Color color = Color::White();
    FillMethod method = FillMethod::Horizontal;
    std::string sprite = "rect";
    float fillAmount = 1;  // 0..1
    bool clockwise = true;
    bool visible = true;
};

enum class TextAlign { Left, Center, Right };

class TextLabel final : public Behaviour<TextLabel> {
public:
    TextLabel() = default;
    explicit TextLabel(std::string t, float size = 64, Color c = Color::White())
        : text(std::move(t)), fontSize(size), color(c) {}
    std::string text;
    float fontSize = 64;  // canvas units
    Color color = Color::White();
    TextAlign align = TextAlign::Center;
    Color outlineColor{0, 0, 0, 0.55f};
    float outline = 0;  // canvas units; 0 draws none
    bool visible = true;
};

// Multiplies the alpha of everything below it; can make its subtree inert.
class UIGroup final : public Behaviour<UIGroup> {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

class Button final : public Behaviour<Button> {
public:
    std::function<void()> onClick;
    bool interactable = true;
    int clickCount = 0;
    // Presses the button as a finger would (ignored when it cannot be pressed).
    bool Click();
    // Shown (active, visible through its groups) and interactable.
    bool CanPress() const;
};

struct UIRect {
    Vec2 min, max;  // canvas units, origin bottom-left
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    Vec2 Center() const { return (min + max) * 0.5f; }
    Vec2 Size() const { return max - min; }
};

struct UI {
    // The object's rectangle in its canvas's units, and that canvas (null if none above).
    static UIRect RectOf(const GameObject& obj, const Canvas** canvas = nullptr);
    // Product of the UI groups' alphas from the object up to its canvas.
    static float GroupAlpha(const GameObject& obj);
    static bool Interactable(const GameObject& obj);
    // The topmost pressable button under a point in viewport units (0..1), or null.
    static Button* ButtonAt(Vec2 viewport);
    // A pressable button on an active object of that name, or null.
    static Button* FindButton(std::string_view name);
};

}  // namespace tints
