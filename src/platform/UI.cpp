#include "platform/UI.h"

#include <vector>

#include "platform/Engine.h"

namespace tints {

UIRect UI::RectOf(const GameObject& obj, const Canvas** canvasOut) {
    if (const Canvas* c = obj.GetComponent<Canvas>()) {
        if (canvasOut) *canvasOut = c;
        return {{0, 0}, c->referenceResolution};
    }
    UIRect parent{};
    if (obj.Parent()) parent = RectOf(*obj.Parent(), canvasOut);
    const RectUI* r = obj.GetComponent<RectUI>();
    Vec2 anchor = r ? r->anchor : Vec2{0.5f, 0.5f};
    Vec2 pivot = r ? r->pivot : Vec2{0.5f, 0.5f};
    Vec3 s = obj.LossyScale();
    Vec2 size = r ? Vec2{r->size.x * s.x, r->size.y * s.y} : Vec2{};
    Vec2 ap{parent.min.x + anchor.x * (parent.max.x - parent.min.x),
            parent.min.y + anchor.y * (parent.max.y - parent.min.y)};
    Vec3 lp = obj.LocalPosition();
    Vec2 ps = obj.Parent() ? Vec2{obj.Parent()->LossyScale().x, obj.Parent()->LossyScale().y} : Vec2{1, 1};
    Vec2 origin{ap.x + lp.x * ps.x - pivot.x * size.x, ap.y + lp.y * ps.y - pivot.y * size.y};
    return {origin, origin + size};
}

float UI::GroupAlpha(const GameObject& obj) {
    float a = 1;
    for (const GameObject* o = &obj; o; o = o->Parent())
        if (const UIGroup* g = o->GetComponent<UIGroup>()) a *= Clamp01(g->alpha);
    return a;
}

bool UI::Interactable(const GameObject& obj) {
    for (const GameObject* o = &obj; o; o = o->Parent())
        if (const UIGroup* g = o->GetComponent<UIGroup>())
            if (!g->interactable || !g->blocksRaycasts) return false;
    return true;
}

bool Button::CanPress() const {
    if (!interactable || !IsActiveAndEnabled()) return false;
    const GameObject& o = Object();
    return o.ActiveInHierarchy() && UI::Interactable(o) && UI::GroupAlpha(o) > 0.01f;
}

bool Button::Click() {
    if (!CanPress()) return false;
    ++clickCount;
    if (onClick) {
        auto fn = onClick;  // the handler may destroy or rewire this button
        fn();
    }
    return true;
}

namespace {
void CollectButtons(const GameObject& o, std::vector<Button*>& out) {
    if (!o.ActiveSelf()) return;
    if (Button* b = o.GetComponent<Button>()) out.push_back(b);
    for (const auto& c : o.Children()) CollectButtons(*c, out);
}
}  // namespace

Button* UI::ButtonAt(Vec2 viewport) {
    std::vector<Button*> buttons;
    for (const auto& r : Engine::Current().Roots()) CollectButtons(*r, buttons);
    // Later in tree order draws on top, so it wins.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        Button* b = *it;
        if (!b->CanPress()) continue;
        const Canvas* canvas = nullptr;
        UIRect r = RectOf(b->Object(), &canvas);
        if (!canvas) continue;
        Vec2 p{viewport.x * canvas->referenceResolution.x, viewport.y * canvas->referenceResolution.y};
        if (r.Contains(p)) return b;
    }
    return nullptr;
}

Button* UI::FindButton(std::string_view name) {
    std::vector<Button*> buttons;
    for (const auto& r : Engine::Current().Roots()) CollectButtons(*r, buttons);
    for (Button* b : buttons)
        if (b->Object().Name() == name && b->CanPress()) return b;
    return nullptr;
}

}  // namespace tints
