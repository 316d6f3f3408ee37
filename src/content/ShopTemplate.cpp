// The parts of the screen template between the levels: the completed panel's summary, the
// shop and the consent dialog. Layout in canvas units (1080 x 1920), offsets from the
// screen's centre; the pair stands at about y -80 on the intro view, so the shop keeps
// that band clear and the live preview shows through it.
#include "content/ScreenParts.h"
#include "screens/ConsentDialog.h"
#include "screens/ShopPanel.h"
#include "shop/Catalogue.h"

namespace tints::content {

namespace {

constexpr Color kInk{0.14f, 0.11f, 0.3f, 1};
const Color kSheet{0.09f, 0.06f, 0.2f, 0.82f};
const Color kRow{1, 1, 1, 0.1f};
const Color kGold = Color::Hex(0xffe14d);

constexpr Vec2 kBottom{0.5f, 0};
constexpr Vec2 kTop{0.5f, 1};

GameObject* Img(GameObject* parent, const std::string& name, Vec2 size, Vec3 at, Color c, const char* sprite,
                Vec2 anchor = {0.5f, 0.5f}) {
    GameObject* o = Ui(parent, name, size, at, anchor);
    o->AddComponent<Image>(c, sprite);
    return o;
}

TextLabel* LeftText(GameObject* parent, const std::string& name, const std::string& text, float size, Vec3 at,
                    float width, Color c = Color::White()) {
    TextLabel* t = Text(parent, name, text, size, at, c);
    t->align = TextAlign::Left;
    t->Object().GetComponent<RectUI>()->size.x = width;
    return t;
}

// A summary row: what on the left, how many on the right.
void SummaryRow(GameObject* parent, const char* key, const char* label, const char* valueName, float y, float size,
                Color valueColor) {
    LeftText(parent, key, label, size, Vec3{-40, y, 0}, 640);
    TextLabel* v = Text(parent, valueName, "0", size * 1.1f, Vec3{180, y, 0}, valueColor);
    v->align = TextAlign::Right;
    v->Object().GetComponent<RectUI>()->size.x = 300;
}

// The little picture on a tile: the ball (or the ribbon) as the item makes it.
void TileMark(GameObject* tile, const shop::ShopItem& item) {
    const Color ball = Color::Hex(0xff3b8d);
    const Vec3 at{0, 32, 0};
    if (item.kind == shop::ItemKind::Trail) {
        // The ribbon's width from its head to its tail, drawn as three blobs.
        const shop::TrailStyle& s = item.trail;
        for (int i = 0; i < 3; ++i) {
            const float f = i / 2.0f;
            const float w = (s.startWidth + (s.endWidth - s.startWidth) * f) * 26 + 6;
            Img(tile, "Mark", Vec2{w, w}, Vec3{-42 + 42.0f * i, 32 + (i == 1 ? 14.0f : 0.0f), 0},
                Color{item.accent.r, item.accent.g, item.accent.b, 1 - 0.25f * i}, "circle");
        }
        return;
    }
    if (item.shape == shop::SkinShape::Cube) {
        Img(tile, "Ball", Vec2{86, 86}, at, ball, "rounded");
        return;
    }
    if (item.shape == shop::SkinShape::Spiky) {
        Img(tile, "Spikes", Vec2{130, 130}, at, ball, "star");
        Img(tile, "Ball", Vec2{80, 80}, at, ball, "circle");
        return;
    }
    Img(tile, "Ball", Vec2{96, 96}, at, ball, "circle");
    switch (item.pattern) {
        case shop::SkinPattern::None:
            if (item.shape == shop::SkinShape::Planet)
                Img(tile, "Mark", Vec2{150, 34}, at, item.accent, "ellipse");
            else
                Img(tile, "Mark", Vec2{22, 96}, at, Color{1, 1, 1, 0.9f}, "pill");
            break;
        case shop::SkinPattern::Stripes:
            for (int i = -1; i <= 1; ++i) Img(tile, "Mark", Vec2{78, 12}, Vec3{0, 32.0f + 26 * i, 0}, item.accent, "pill");
            break;
        case shop::SkinPattern::Dots:
            for (int i = 0; i < 4; ++i)
                Img(tile, "Mark", Vec2{20, 20}, Vec3{i % 2 ? 18.0f : -18.0f, i < 2 ? 50.0f : 14.0f, 0}, item.accent, "circle");
            break;
        case shop::SkinPattern::Checker:
            for (int i = 0; i < 2; ++i)
                Img(tile, "Mark", Vec2{34, 34}, Vec3{i ? 17.0f : -17.0f, i ? 15.0f : 49.0f, 0}, item.accent, "square");
            break;
        case shop::SkinPattern::Stars: Img(tile, "Mark", Vec2{52, 52}, at, item.accent, "star"); break;
        case shop::SkinPattern::Zigzag:
            for (int i = -1; i <= 1; ++i) Img(tile, "Mark", Vec2{26, 22}, Vec3{24.0f * i, 32, 0}, item.accent, "triangle");
            break;
    }
}

void Tile(GameObject* parent, const shop::ShopItem& item, Vec3 at) {
    GameObject* tile = Img(parent, item.id, Vec2{184, 204}, at, Color{1, 1, 1, 0.16f}, "rounded", kBottom);
    tile->AddComponent<Button>();
    TileMark(tile, item);
    // Both lines keep inside the tile, one over the other: the state line's longest
    // word (EQUIPPED) ran past the tile's edge and into the name at the old size.
    constexpr float kLineWidth = 176;
    Text(tile, "Name", item.title, 32, Vec3{0, -40, 0}, Color::White(), kLineWidth);
    Text(tile, "Price", "0", 28, Vec3{0, -82, 0}, kGold, kLineWidth);
    Img(tile, "Coin", Vec2{40, 40}, Vec3{62, 74, 0}, Color::Hex(0xffc81e), "coin");
}

}  // namespace

void BuildSummary(GameObject* complete) {
    GameObject* summary = Ui(complete, "Summary", Vec2{820, 320}, Vec3{0, -100, 0});
    summary->AddComponent<Image>(Color{1, 1, 1, 0.12f}, "rounded");
    SummaryRow(summary, "PickedText", "Coins picked up", "PickedValue", 100, 42, kGold);
    SummaryRow(summary, "BlockText", "Landed on the 10 block", "BlockValue", 34, 42, kGold);
    Ui(summary, "Rule", Vec2{720, 4}, Vec3{0, -18, 0})->AddComponent<Image>(Color{1, 1, 1, 0.35f}, "rect");
    SummaryRow(summary, "TotalText", "Total", "TotalValue", -88, 54, Color::White());
    Img(summary, "TotalCoin", Vec2{62, 62}, Vec3{370, -88, 0}, Color::Hex(0xffc81e), "coin");
}

void BuildShopPanel(GameObject* root) {
    // The top sheet holds to the top safe edge, the tiles and buttons to the bottom one
    // (above the banner): on a tall screen the pair's band between them only grows.
    GameObject* shopObj = Panel(root, "uShop");
    Img(shopObj, "TopSheet", Vec2{1040, 560}, Vec3{0, -550, 0}, kSheet, "rounded", kTop);
    Img(shopObj, "Sheet", Vec2{1040, 640}, Vec3{0, 505, 0}, kSheet, "rounded", kBottom);
    Ui(shopObj, "TitleBox", Vec2{1080, 160}, Vec3{0, -360, 0}, kTop);
    Text(shopObj->FindChild("TitleBox"), "Title", "SHOP", 110, Vec3{});
    GameObject* close =
        Img(shopObj, "Btn_ShopClose", Vec2{110, 110}, Vec3{440, -360, 0}, Color{1, 1, 1, 0.25f}, "circle", kTop);
    close->AddComponent<Button>();
    Img(close, "Icon", Vec2{50, 50}, Vec3{}, Color::White(), "x");
    GameObject* tabs = Ui(shopObj, "Tabs", Vec2{1080, 110}, Vec3{0, -510, 0}, kTop);
    ButtonUi(tabs, "Btn_TabSkins", "BALLS", Vec3{-170, 0, 0}, Vec2{310, 100}, Color::White());
    ButtonUi(tabs, "Btn_TabTrails", "TRAILS", Vec3{170, 0, 0}, Vec2{310, 100}, Color{1, 1, 1, 0.16f});
    GameObject* info = Ui(shopObj, "Info", Vec2{1080, 200}, Vec3{0, -700, 0}, kTop);
    Text(info, "ItemName", "CLASSIC", 84, Vec3{0, 40, 0});
    Text(info, "ItemInfo", "Equipped", 44, Vec3{0, -45, 0}, Color{1, 1, 1, 0.85f});
    GameObject* refused = Ui(shopObj, "Refused", Vec2{700, 96}, Vec3{0, -855, 0}, kTop);
    refused->AddComponent<Image>(Color::Hex(0xff4d6a), "pill");
    Text(refused, "Text", "NOT ENOUGH COINS!", 56, Vec3{});
    refused->SetActive(false);

    // Skins in two rows (5 + 4), trail styles in the lower row; the ribbon preview above them.
    int skin = 0, trail = 0;
    for (const shop::ShopItem& item : shop::Catalogue()) {
        if (item.kind == shop::ItemKind::Skin) {
            const int row = skin < 5 ? 0 : 1;
            const int col = row == 0 ? skin : skin - 5;
            const float x = row == 0 ? -408.0f + 204 * col : -306.0f + 204 * col;
            Tile(shopObj, item, Vec3{x, row == 0 ? 688.0f : 468.0f, 0});
            ++skin;
        } else {
            Tile(shopObj, item, Vec3{-408.0f + 204 * trail, 468.0f, 0});
            ++trail;
        }
    }
    GameObject* preview = Ui(shopObj, "TrailPreview", Vec2{900, 200}, Vec3{0, 688, 0}, kBottom);
    for (int i = 0; i < 28; ++i) Img(preview, "Dot", Vec2{40, 40}, Vec3{}, Color::Hex(0xff3b8d), "circle");
    preview->SetActive(false);

    // One of the two shows at a time: an item is either for sale or the player's.
    GameObject* buttons = Ui(shopObj, "Buttons", Vec2{1080, 140}, Vec3{0, 270, 0}, kBottom);
    GameObject* buy = ButtonUi(buttons, "Btn_Buy", "BUY 0", Vec3{}, Vec2{440, 130}, Color::Hex(0xff3b8d), "coin");
    if (GameObject* icon = buy->FindChild("Icon")) icon->GetComponent<Image>()->color = Color::Hex(0xffd21f);
    ButtonUi(buttons, "Btn_Equip", "EQUIP", Vec3{}, Vec2{440, 130}, Color::Hex(0x3ad17a), "check");
    shopObj->AddComponent<ShopPanel>();
}

void BuildConsentDialog(GameObject* root) {
    GameObject* dialog = Panel(root, "uConsent", RectUI::Fill::Parent);
    dialog->AddComponent<Image>(Color{0.05f, 0.03f, 0.12f, 0.72f}, "rect");
    GameObject* card = Img(dialog, "Card", Vec2{940, 1120}, Vec3{0, 20, 0}, Color{0.16f, 0.12f, 0.34f, 0.97f}, "rounded");
    Img(card, "Badge", Vec2{150, 150}, Vec3{0, 470, 0}, Color::Hex(0x3ad17a), "circle");
    Img(card, "BadgeIcon", Vec2{80, 80}, Vec3{0, 470, 0}, Color::White(), "check");
    Text(card, "Title", "YOUR PRIVACY", 84, Vec3{0, 340, 0});
    Text(card, "Line1", "Tints is free thanks to ads, and counts", 40, Vec3{0, 240, 0}, Color{1, 1, 1, 0.85f});
    Text(card, "Line2", "how far levels get played. You choose:", 40, Vec3{0, 190, 0}, Color{1, 1, 1, 0.85f});
    struct RowDef {
        const char* button;
        const char* label;
        float y;
    };
    for (const RowDef& r : {RowDef{"Btn_ConsentAds", "Personalised ads", 60.0f},
                            RowDef{"Btn_ConsentAnalytics", "Analytics", -100.0f}}) {
        GameObject* row = Img(card, r.button, Vec2{820, 130}, Vec3{0, r.y, 0}, kRow, "rounded");
        row->AddComponent<Button>();
        LeftText(row, "Label", r.label, 48, Vec3{-110, 0, 0}, 560);
        TextLabel* state = Text(row, "State", "YES", 40, Vec3{140, 0, 0}, Color{1, 1, 1, 0.9f});
        state->align = TextAlign::Right;
        state->Object().GetComponent<RectUI>()->size.x = 120;
        GameObject* sw = Img(row, "Switch", Vec2{170, 84}, Vec3{310, 0, 0}, Color::Hex(0x3ad17a), "pill");
        Img(sw, "Knob", Vec2{70, 70}, Vec3{45, 0, 0}, Color::White(), "circle");
    }
    Text(card, "Note", "You can change this later in SETTINGS", 36, Vec3{0, -220, 0},
         Color{1, 1, 1, 0.65f});
    ButtonUi(card, "Btn_ConsentDecline", "DECLINE ALL", Vec3{-215, -400, 0}, Vec2{400, 130}, Color{1, 1, 1, 0.22f});
    ButtonUi(card, "Btn_ConsentAccept", "ACCEPT", Vec3{215, -400, 0}, Vec2{400, 130}, Color::Hex(0x3ad17a), "check");
    dialog->AddComponent<ConsentDialog>();
}

}  // namespace tints::content
