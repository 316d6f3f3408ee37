/*
 * Runs the shop as a small state machine over the open tab, the selected item and a countdown for
 * refused purchases. Wire sends the presses to ShowTab, Select, Buy, Equip and Close; these change
 * the state or the Wallet and then call Refresh, which redraws tiles, texts and buttons from
 * scratch. Preview dresses the game's pair in the selection, and closing puts the equipped looks
 * back. Update handles what moves: the refusal shake, the turning pair and the trail ribbon. Items
 * are told apart by address, so selected_ has to point at a catalogue entry, not at a copy.
 */
#include "screens/ShopPanel.h"

#include <cmath>

#include "game/GameManager.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "shop/Looks.h"

namespace tints {

namespace {

using shop::ItemKind;
using shop::ShopItem;
using shop::Wallet;

const Color kInk{0.14f, 0.11f, 0.3f, 1};
const Color kTile{1, 1, 1, 0.16f};
const Color kTileSelected{1, 1, 1, 0.95f};

TextLabel* Label(GameObject* obj) { return obj ? obj->GetComponentInChildren<TextLabel>(true) : nullptr; }

void SetText(GameObject* obj, const std::string& text) {
    if (TextLabel* t = Label(obj)) t->text = text;
}

void SetShown(GameObject* obj, bool on) {
    if (obj) obj->SetActive(on);
}

// What the tile and the info line say about an item's state.
std::string StateText(const ShopItem& item, bool worn) {
    // The order counts: worn goes before owned, and an unlock level before a price, so an unowned
    // item with unlockLevel 5 reads "LEVEL 5" whatever its price.
    if (worn) return "EQUIPPED";
    if (Wallet::Owns(item)) return "OWNED";
    if (item.unlockLevel > 0) return "LEVEL " + std::to_string(item.unlockLevel);
    return std::to_string(item.price);
}

}  // namespace

void ShopPanel::Wire() {
    if (wired_) return;
    wired_ = true;
    Ref<ShopPanel> self = this;
    // `action` stays its own small type: the press keeps it in place (InlineCallback).
    auto wire = [&](GameObject* obj, auto action) {
        if (!obj) return;
        Button* b = obj->GetComponent<Button>();
        if (!b) b = obj->AddComponent<Button>();
        b->onClick = [self, action] {
            if (ShopPanel* s = self.Get()) action(*s);
        };
    };
    wire(Find("Btn_TabSkins"), [](ShopPanel& s) { s.ShowTab(ItemKind::Skin); });
    wire(Find("Btn_TabTrails"), [](ShopPanel& s) { s.ShowTab(ItemKind::Trail); });
    wire(Find("Btn_Buy"), [](ShopPanel& s) { s.Buy(); });
    wire(Find("Btn_Equip"), [](ShopPanel& s) { s.Equip(); });
    wire(Find("Btn_ShopClose"), [](ShopPanel& s) { s.Close(); });
    for (const ShopItem& item : shop::Catalogue()) {
        // The press keeps a pointer to the catalogue entry, so the entry must stay in place as
        // long as the button can be pressed.
        const ShopItem* it = &item;
        wire(Find(item.id), [it](ShopPanel& s) { s.Select(*it); });
    }
}

void ShopPanel::Open() {
    if (open_) return;
    Wire();
    open_ = true;
    refusedTime_ = 0;
    Input::OpenModalPanel();
    Object().SetActive(true);
    ShowTab(ItemKind::Skin);
    Log::Info("Shop: open, " + std::to_string(Wallet::Coins()) + " coins");
}

void ShopPanel::Close() {
    if (!open_) return;
    // Cleared before SetActive(false), so an OnDisable set off by the hiding does not close the
    // modal panel a second time.
    open_ = false;
    Input::CloseModalPanel();
    // The pair goes back to what it wears, upright.
    if (GameManager* gm = GameManager::instance.Get()) {
        shop::WearEquipped(*gm);
        for (const Ref<GameObject>* spin : {&gm->SpinChar1, &gm->SpinChar2})
            if (*spin) (*spin)->SetLocalRotation(Quat::Identity());
    }
    Object().SetActive(false);
    if (onClosed) {
        // A copy runs, so the callback may assign onClosed anew during its own call.
        auto fn = onClosed;
        fn();
    }
}

// Covers a panel taken away without Close: input and worn looks are restored, but onClosed does
// not run and the pair's rotation stays as it is.
void ShopPanel::OnDisable() {
    if (!open_) return;
    open_ = false;
    Input::CloseModalPanel();
    if (GameManager* gm = GameManager::instance.Get()) shop::WearEquipped(*gm);
}

void ShopPanel::ShowTab(ItemKind kind) {
    tab_ = kind;
    // Each tab starts on the worn item of its kind, so there is a selection as soon as the shop
    // opens.
    selected_ = &Wallet::Equipped(kind);
    Preview();
    Refresh();
}

void ShopPanel::Select(const ShopItem& item) {
    if (!open_) return;
    // ShowTab selects the worn item of the new tab, so the pressed item has to be set after it.
    if (item.kind != tab_) ShowTab(item.kind);
    selected_ = &item;
    refusedTime_ = 0;
    Preview();
    Refresh();
}

// Changes only what the pair wears and leaves the Wallet alone; WearEquipped undoes it in Close
// and OnDisable.
void ShopPanel::Preview() {
    GameManager* gm = GameManager::instance.Get();
    if (!gm || !selected_) return;
    // Both looks shown: the chosen item and, of the other kind, what the pair wears.
    if (selected_->kind == ItemKind::Skin) {
        shop::WearSkin(*gm, *selected_);
        shop::WearTrail(*gm, Wallet::Equipped(ItemKind::Trail));
    } else {
        shop::WearSkin(*gm, Wallet::Equipped(ItemKind::Skin));
        shop::WearTrail(*gm, *selected_);
    }
}

void ShopPanel::Buy() {
    if (!open_ || !selected_) return;
    // Both refusals start the countdown for the sign. This method does not equip what it buys:
    // Refresh shows the equip button once Owns reports the item as owned.
    switch (Wallet::Buy(*selected_)) {
        case shop::BuyResult::Bought:
        case shop::BuyResult::AlreadyOwned: break;
        case shop::BuyResult::NotEnoughCoins:
            refusedTime_ = kRefusedSeconds;
            Log::Info(std::string("Shop: refused ") + selected_->id + ": costs " + std::to_string(selected_->price) +
                      ", " + std::to_string(Wallet::Coins()) + " coins");
            break;
        case shop::BuyResult::Locked: refusedTime_ = kRefusedSeconds; break;
    }
    Refresh();
}

void ShopPanel::Equip() {
    if (!open_ || !selected_) return;
    if (Wallet::Equip(*selected_)) Log::Info(std::string("Shop: equipped ") + selected_->id);
    Refresh();
}

void ShopPanel::RefreshTile(const ShopItem& item) {
    GameObject* tile = Find(item.id);
    if (!tile) return;
    SetShown(tile, item.kind == tab_);
    const bool worn = &Wallet::Equipped(item.kind) == &item;
    // The selected tile turns almost solid white, so its texts switch to dark ink to stay
    // readable.
    if (auto* bg = tile->GetComponent<Image>()) bg->color = &item == selected_ ? kTileSelected : kTile;
    if (GameObject* name = tile->FindChild("Name"))
        if (auto* t = name->GetComponent<TextLabel>()) t->color = &item == selected_ ? kInk : Color::White();
    GameObject* price = tile->FindChild("Price");
    SetText(price, StateText(item, worn));
    if (TextLabel* t = Label(price))
        t->color = &item == selected_ ? kInk : worn ? Color::Hex(0x7dffb0) : Color::Hex(0xffe14d);
    // The coin shows only beside a price.
    SetShown(tile->FindChild("Coin"), !Wallet::Owns(item) && item.unlockLevel <= 0);
    // Lock and coin exclude each other: an unowned item is either tied to a level or sold for
    // coins.
    SetShown(tile->FindChild("Lock"), !Wallet::Owns(item) && item.unlockLevel > 0);
}

void ShopPanel::Refresh() {
    // Goes through both kinds, because RefreshTile is also what hides the tiles of the other tab.
    for (const ShopItem& item : shop::Catalogue()) RefreshTile(item);
    for (auto [name, kind] : {std::pair{"Btn_TabSkins", ItemKind::Skin}, std::pair{"Btn_TabTrails", ItemKind::Trail}}) {
        GameObject* tabObj = Find(name);
        if (!tabObj) continue;
        if (auto* img = tabObj->GetComponent<Image>()) img->color = kind == tab_ ? Color::White() : kTile;
        if (TextLabel* t = Label(tabObj)) t->color = kind == tab_ ? kInk : Color::White();
    }
    SetShown(Find("TrailPreview"), tab_ == ItemKind::Trail);
    if (!selected_) return;
    const ShopItem& item = *selected_;
    const bool owned = Wallet::Owns(item);
    const bool worn = &Wallet::Equipped(item.kind) == &item;
    SetText(Find("ItemName"), item.title);
    std::string info;
    if (worn)
        info = "Equipped";
    else if (owned)
        info = "Yours: equip it to wear it";
    else if (item.unlockLevel > 0)
        info = "Comes with level " + std::to_string(item.unlockLevel);
    else
        info = "Costs " + std::to_string(item.price) + " coins, you have " + std::to_string(Wallet::Coins());
    SetText(Find("ItemInfo"), info);

    GameObject* buy = Find("Btn_Buy");
    // Items tied to a level never show the buy button, even when they have a price.
    SetShown(buy, !owned && item.unlockLevel <= 0);
    if (buy) SetText(buy->FindChild("Label"), "BUY " + std::to_string(item.price));
    GameObject* equip = Find("Btn_Equip");
    SetShown(equip, owned);
    if (equip) {
        SetText(equip->FindChild("Label"), worn ? "EQUIPPED" : "EQUIP");
        // On a worn item the button stays visible as a label but cannot be pressed.
        if (auto* b = equip->GetComponent<Button>()) b->interactable = !worn;
        if (auto* img = equip->GetComponent<Image>()) img->color = worn ? Color{1, 1, 1, 0.25f} : Color::Hex(0x3ad17a);
    }
    // Update calls Refresh again when the countdown runs out, and that call hides the sign.
    SetShown(Find("Refused"), refusedTime_ > 0);
}

void ShopPanel::Update() {
    if (!open_) return;
    // Unscaled time keeps the panel moving even when the game's time is slowed or stopped.
    const float dt = Time::UnscaledDeltaTime();
    if (refusedTime_ > 0) {
        refusedTime_ -= dt;
        // The buy button shakes for the first part of the sign.
        if (GameObject* buy = Find("Btn_Buy")) {
            Vec3 p = buy->LocalPosition();
            // Time since the refusal is kRefusedSeconds - refusedTime_. For the first 0.45 seconds
            // x swings up to 18 units each way, then it is held at 0, so the button's resting
            // place has to be x = 0.
            const float shake = kRefusedSeconds - refusedTime_ < 0.45f ? std::sin(refusedTime_ * 60) * 18 : 0;
            p.x = shake;
            buy->SetLocalPosition(p);
        }
        if (refusedTime_ <= 0) Refresh();
    }
    spin_ += dt * 40;
    if (GameManager* gm = GameManager::instance.Get())
        for (const Ref<GameObject>* spin : {&gm->SpinChar1, &gm->SpinChar2})
            if (*spin) (*spin)->SetLocalRotation(Quat::Euler(spin_, 25, 0));
    // The ribbon preview: a wave flowing from the pair, as wide and as long as the style.
    GameObject* ribbon = Find("TrailPreview");
    // From here on only a visible ribbon with a trail selected is animated; otherwise the wave
    // stands still.
    if (!ribbon || !ribbon->ActiveSelf() || !selected_ || selected_->kind != ItemKind::Trail) return;
    wave_ += dt * 3;
    const shop::TrailStyle& style = selected_->trail;
    const int n = ribbon->ChildCount();
    for (int i = 0; i < n; ++i) {
        GameObject* dot = ribbon->Child(i);
        // With 11 dots, dot 5 gets f = 0.5 and the last one 1. A single dot gets 0, which avoids
        // dividing by n - 1 = 0.
        const float f = n > 1 ? static_cast<float>(i) / (n - 1) : 0;  // 0 at the head
        // The lit share of the row: a time of 1.1 gives 0.5, so dots up to the middle show.
        const float alive = style.time / 2.2f;                        // the longest style fills the row
        // Runs from startWidth at the head to endWidth where f reaches alive. With alive = 0.5 and
        // widths 1 to 0, f = 0.25 gives 0.5. The floor of 0.05 keeps a style with no time from
        // dividing by zero.
        const float width = style.startWidth + (style.endWidth - style.startWidth) * (f / std::max(alive, 0.05f));
        const bool shown = f <= alive;
        // The row spans x from -440 to 440; subtracting f * 7 delays each dot against the one
        // before, so the wave travels away from the head.
        dot->SetLocalPosition(Vec3{-440 + 880 * f, std::sin(wave_ - f * 7) * 60, 0});
        // Beyond alive the width formula runs on and can drop below zero, so it is cut off there.
        const float size = std::max(width, 0.0f) * 46;
        if (auto* r = dot->GetComponent<RectUI>()) r->size = Vec2{size, size};
        // Lit dots fade from 0.9 at the head to 0.27 at f = alive (0.9 * 0.3), as long as alive is
        // at least 0.05; the rest are fully transparent.
        if (auto* img = dot->GetComponent<Image>()) img->color.a = shown ? 0.9f * (1 - f / std::max(alive, 0.05f) * 0.7f) : 0;
    }
}

}  // namespace tints
