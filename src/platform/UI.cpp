/*
 * Turns the screen's size and insets into canvas units, places UI objects inside that canvas, and
 * decides which button a press reaches. Rectangles are not cached: each query climbs the parents
 * to the canvas and works back down, so a moved object or resized screen shows in the next call.
 * Hit testing gathers the buttons of active objects, drops those that cannot be pressed, and
 * compares the point with the same rectangles.
 */
#include "platform/UI.h"

#include <algorithm>
#include <vector>

#include "platform/Engine.h"
#include "platform/Screen.h"

namespace tints {

CanvasLayout LayoutCanvas(const Screen& screen, Vec2 reference) {
    // Written as a negated test so that NaN, as well as zero or a negative size, falls back to the
    // default.
    if (!(reference.x > 0) || !(reference.y > 0)) reference = {1080, 1920};
    const float w = static_cast<float>(std::max(screen.width, 1)), h = static_cast<float>(std::max(screen.height, 1));
    // The reference fits whole; the canvas grows along the other side.
    const float ppu = std::min(w / reference.x, h / reference.y);
    CanvasLayout l;
    l.pixelsPerUnit = ppu;
    // A 1920 x 1080 window with the default reference gives ppu = min(1.78, 0.5625) = 0.5625 and a
    // canvas about 3413 x 1920; the 1080 column then spans about 1167 to 2247.
    l.size = {w / ppu, h / ppu};
    const ScreenInsets& in = screen.safeArea;
    const float column = std::min(reference.x, l.size.x);
    UIRect safe{{(l.size.x - column) * 0.5f, in.bottom / ppu}, {(l.size.x + column) * 0.5f, l.size.y - in.top / ppu}};
    // A side notch (a phone on its side) pushes the column in only where it reaches it.
    safe.min.x = std::max(safe.min.x, in.left / ppu);
    safe.max.x = std::min(safe.max.x, l.size.x - in.right / ppu);
    // Side insets that cross would give a negative width, so the area collapses to zero width at
    // the canvas centre.
    if (safe.max.x < safe.min.x) safe.min.x = safe.max.x = l.size.x * 0.5f;
    l.safe = safe;
    return l;
}

CanvasLayout Canvas::Layout() const { return LayoutCanvas(Engine::Current().screen, referenceResolution); }

UIRect UI::RectOf(const GameObject& obj, const Canvas** canvasOut) {
    if (const Canvas* c = obj.GetComponent<Canvas>()) {
        if (canvasOut) *canvasOut = c;
        return {{0, 0}, c->Layout().size};
    }
    UIRect parent{};
    const Canvas* canvas = nullptr;
    if (obj.Parent()) parent = RectOf(*obj.Parent(), &canvas);
    if (canvasOut) *canvasOut = canvas;
    const RectUI* r = obj.GetComponent<RectUI>();
    if (r && r->fill == RectUI::Fill::Parent) return parent;
    if (r && r->fill == RectUI::Fill::SafeArea) return canvas ? canvas->Layout().safe : parent;
    Vec2 anchor = r ? r->anchor : Vec2{0.5f, 0.5f};
    Vec2 pivot = r ? r->pivot : Vec2{0.5f, 0.5f};
    Vec3 s = obj.LossyScale();
    Vec2 size = r ? Vec2{r->size.x * s.x, r->size.y * s.y} : Vec2{};
    Vec2 ap{parent.min.x + anchor.x * (parent.max.x - parent.min.x),
            parent.min.y + anchor.y * (parent.max.y - parent.min.y)};
    Vec3 lp = obj.LocalPosition();
    // The offset is scaled by the parent's scale only; the object's own scale changes its size,
    // not where its pivot lands.
    Vec2 ps = obj.Parent() ? Vec2{obj.Parent()->LossyScale().x, obj.Parent()->LossyScale().y} : Vec2{1, 1};
    Vec2 origin{ap.x + lp.x * ps.x - pivot.x * size.x, ap.y + lp.y * ps.y - pivot.y * size.y};
    if (r && r->fill == RectUI::Fill::Width) return {{parent.min.x, origin.y}, {parent.max.x, origin.y + size.y}};
    return {origin, origin + size};
}

float UI::GroupAlpha(const GameObject& obj) {
    float a = 1;
    for (const GameObject* o = &obj; o; o = o->Parent())
        if (const UIGroup* g = o->GetComponent<UIGroup>()) a *= Clamp01(g->alpha);
    return a;
}

bool UI::Interactable(const GameObject& obj) {
    // The walk starts at the object itself, and one blocking group anywhere above outweighs the
    // rest.
    for (const GameObject* o = &obj; o; o = o->Parent())
        if (const UIGroup* g = o->GetComponent<UIGroup>())
            if (!g->interactable || !g->blocksRaycasts) return false;
    return true;
}

void (*Button::onAnyClick)() = nullptr;

bool Button::CanPress() const {
    if (!interactable || !IsActiveAndEnabled()) return false;
    const GameObject& o = Object();
    return o.ActiveInHierarchy() && UI::Interactable(o) && UI::GroupAlpha(o) > 0.01f;
}

bool Button::Click() {
    if (!CanPress()) return false;
    ++clickCount;
    if (onAnyClick && clickSound) onAnyClick();
    if (onClick) {
        // Nothing after the call touches a member, since this button may be gone by then.
        auto fn = onClick;  // the handler may destroy or rewire this button
        fn();
    }
    return true;
}

namespace {
void CollectButtons(const GameObject& o, std::vector<Button*>& out) {
    // An inactive object hides its whole subtree; otherwise parents are listed before their
    // children.
    if (!o.ActiveSelf()) return;
    if (Button* b = o.GetComponent<Button>()) out.push_back(b);
    for (const auto& c : o.BuiltChildren()) CollectButtons(*c, out);
}
}  // namespace

Button* UI::ButtonAt(Vec2 viewport) {
    std::vector<Button*> buttons;
    for (const auto& r : Engine::Current().Roots()) CollectButtons(*r, buttons);
    // Later in tree order draws on top, so it wins.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        Button* b = *it;
        // A button that cannot be pressed is passed over, so the press can reach one beneath it.
        if (!b->CanPress()) continue;
        const Canvas* canvas = nullptr;
        UIRect r = RectOf(b->Object(), &canvas);
        if (!canvas) continue;
        const Vec2 size = canvas->Layout().size;
        Vec2 p{viewport.x * size.x, viewport.y * size.y};
        if (r.Contains(p)) return b;
    }
    return nullptr;
}

Button* UI::FindButton(std::string_view name) {
    std::vector<Button*> buttons;
    for (const auto& r : Engine::Current().Roots()) CollectButtons(*r, buttons);
    // With duplicate names the first pressable one in tree order wins, the reverse of ButtonAt.
    for (Button* b : buttons)
        if (b->Object().Name() == name && b->CanPress()) return b;
    return nullptr;
}

}  // namespace tints
