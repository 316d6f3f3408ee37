// User-interface pieces. UI objects are scene objects under a Canvas; an object's
// local x and y are its offset, in canvas units, from its anchor point in the
// parent's rectangle.
//
// How the UI fills a screen of any shape. The canvas is laid out for its portrait
// reference rectangle (1080 x 1920) and grows along the screen's longer side: a tall
// phone gives a taller canvas, a landscape window a wider one; a canvas unit is the
// same size across and down. Every UI object says what it holds on to:
//   - a full-bleed backdrop (dimming, a veil) fills its parent: RectUI::fill = Parent
//     under the canvas reaches the true screen edges;
//   - everything a player reads or presses sits under an object with
//     fill = SafeArea: the canvas's safe area, the reference width centred (a 9:16
//     column on a wide screen) and clear of notches, rounded corners and the home
//     indicator. Inside it, anchor {x, 1} holds to the top safe edge (the HUD),
//     {x, 0} to the bottom safe edge (the banner, bottom buttons and hints) and
//     {0.5, 0.5} to the centre (the screens' panels);
//   - a thing that follows the 3D scene (a coin's "+1") is placed from the canvas
//     centre, because the camera's view is centred on the screen too.
#pragma once

#include <string>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/InlineCallback.h"
#include "platform/Math.h"

namespace tints {

struct Screen;

struct UIRect {
    Vec2 min, max;  // canvas units, origin bottom-left
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    Vec2 Center() const { return (min + max) * 0.5f; }
    Vec2 Size() const { return max - min; }
};

// A canvas of `reference` units laid out on a screen (see the top of this file).
struct CanvasLayout {
    Vec2 size;             // canvas units of the whole screen
    UIRect safe;           // the safe area in canvas units
    float pixelsPerUnit;   // screen pixels per canvas unit
};
CanvasLayout LayoutCanvas(const Screen& screen, Vec2 reference);

class Canvas final : public Behaviour<Canvas> {
public:
    Vec2 referenceResolution{1080, 1920};
    int sortOrder = 0;
    // This canvas on the engine's current screen.
    CanvasLayout Layout() const;
};

// Size and anchoring of a UI object. Objects without one have size 0 and anchor
// at the parent's centre.
class RectUI final : public Behaviour<RectUI> {
public:
    enum class Fill {
        None,      // size, anchor, pivot and local position place it
        Parent,    // the parent's whole rectangle (a backdrop to the true edges)
        Width,     // the parent's whole width; height, anchor, pivot and y as set (a band)
        SafeArea,  // its canvas's safe area, wherever it hangs (the holder of a HUD or panel)
    };
    RectUI() = default;
    explicit RectUI(Vec2 size_, Vec2 anchor_ = {0.5f, 0.5f}) : size(size_), anchor(anchor_) {}
    explicit RectUI(Fill fill_) : fill(fill_) {}
    Vec2 size{100, 100};
    Vec2 anchor{0.5f, 0.5f};  // point in the parent's rectangle, 0..1, origin bottom-left
    Vec2 pivot{0.5f, 0.5f};   // point of this rectangle that sits on the anchor
    Fill fill = Fill::None;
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

    // Taken again from a pool: shown as the template shows it until the game or an
    // animation writes it (a popup's last frame hid it).
    void Restore(const Component& original) override {
        const auto& o = static_cast<const TextLabel&>(original);
        if (text != o.text) text = o.text;
        fontSize = o.fontSize;
        color = o.color;
        align = o.align;
        outlineColor = o.outlineColor;
        outline = o.outline;
        visible = o.visible;
    }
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
    InlineCallback onClick;
    bool interactable = true;
    bool clickSound = true;  // false: onAnyClick skips it (a backdrop that only takes presses)
    int clickCount = 0;
    // Presses the button as a finger would (ignored when it cannot be pressed).
    bool Click();
    // Shown (active, visible through its groups) and interactable.
    bool CanPress() const;
    // Runs on every press of any button, before its onClick (the audio room's click
    // sound); null for none.
    static void (*onAnyClick)();
};

struct UI {
    // The object's rectangle in its canvas's units, and that canvas (null if none above).
    static UIRect RectOf(const GameObject& obj, const Canvas** canvas = nullptr);
    // Product of the UI groups' alphas from the object up to its canvas.
    static float GroupAlpha(const GameObject& obj);
    static bool Interactable(const GameObject& obj);
    // The topmost pressable button under a point of the whole drawn screen (0..1,
    // origin bottom-left), found where it is drawn; null when none is there.
    static Button* ButtonAt(Vec2 viewport);
    // A pressable button on an active object of that name, or null.
    static Button* FindButton(std::string_view name);
};

}  // namespace tints
