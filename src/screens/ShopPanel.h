// The shop: ball skins and trail styles for the pair, between the levels.
//
// A panel of the screen template ("uShop"), opened from the intro by "Btn_Shop". Two
// tabs ("Btn_TabSkins", "Btn_TabTrails") show the items as tiles, each a button named by
// its item id ("Skin_Stripes", "Trail_Comet"). A pressed tile is selected and worn at once
// by the pair behind the panel (a trail style in the moving ribbon preview), whether it
// is owned or not. "Btn_Buy" buys the selected item; one the coins cannot pay for is
// refused with a red sign and a shaking button, and nothing changes. "Btn_Equip" wears
// an owned item from now on. "Btn_ShopClose" closes the shop and the pair goes back to
// what it wears. While the shop is open the game does not see the finger.
#pragma once

#include <functional>
#include <string>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Ref.h"
#include "shop/Catalogue.h"
#include "shop/Wallet.h"

namespace tints {

class ShopPanel final : public Behaviour<ShopPanel> {
public:
    static constexpr float kRefusedSeconds = 1.6f;

    std::function<void()> onClosed;

    void Open();
    void Close();
    void ShowTab(shop::ItemKind kind);
    void Select(const shop::ShopItem& item);
    void Buy();
    void Equip();

    bool IsOpen() const { return open_; }
    const shop::ShopItem* Selected() const { return selected_; }
    shop::ItemKind Tab() const { return tab_; }
    // The last refusal is still on show.
    bool RefusedShown() const { return refusedTime_ > 0; }

protected:
    void Update() override;
    void OnDisable() override;

private:
    void Wire();
    void Refresh();
    void RefreshTile(const shop::ShopItem& item);
    void Preview();
    GameObject* Find(const char* name) const { return Object().FindDescendant(name); }

    bool wired_ = false;
    bool open_ = false;
    shop::ItemKind tab_ = shop::ItemKind::Skin;
    const shop::ShopItem* selected_ = nullptr;
    float refusedTime_ = 0;
    float wave_ = 0;  // phase of the trail preview
    float spin_ = 0;  // the previewed balls turn slowly to show their skin
};

}  // namespace tints
