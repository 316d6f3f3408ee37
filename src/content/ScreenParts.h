// The pieces screens are made of (ScreenTemplate.cpp), shared by the parts of the screen
// template that live in files of their own (ShopTemplate.cpp). Canvas units, offsets from
// the parent's centre. Internal to src/content.
#pragma once

#include <string>

#include "platform/GameObject.h"
#include "platform/Math.h"
#include "platform/UI.h"

namespace tints::content {

GameObject* Ui(GameObject* parent, const std::string& name, Vec2 size, Vec3 offset = {}, Vec2 anchor = {0.5f, 0.5f});
// A panel filling the safe area (or the whole canvas), hidden.
GameObject* Panel(GameObject* root, const std::string& name, RectUI::Fill fill = RectUI::Fill::SafeArea);
// A label with the screens' outline; it fades in each time its panel shows.
TextLabel* Text(GameObject* parent, const std::string& name, const std::string& text, float size, Vec3 at,
                Color c = Color::White(), float width = 1000);
// A pill button with a label (and an icon at its left end).
GameObject* ButtonUi(GameObject* parent, const std::string& name, const std::string& label, Vec3 at, Vec2 size,
                     Color c, const char* icon = nullptr);

// ShopTemplate.cpp
void BuildSummary(GameObject* completePanel);  // "Summary" on the completed panel
void BuildShopPanel(GameObject* root);         // "uShop" with its ShopPanel
void BuildConsentDialog(GameObject* root);     // "uConsent" with its ConsentDialog

}  // namespace tints::content
