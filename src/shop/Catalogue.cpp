/*
 * Builds the fixed list of ball skins and trail styles and answers lookups over it. Two small
 * builders fill the entries, and the list is made once, on the first call that needs it. Both
 * lookups and the default scan it from the front, so the order of the entries matters. They hand
 * out pointers and references into that one list.
 */
#include "shop/Catalogue.h"

namespace tints::shop {

namespace {

// The trail field keeps its default here. Price and level are neighbouring ints, so swapped
// arguments would still compile.
ShopItem Skin(const char* id, const char* title, int code, int price, int level, SkinPattern pattern,
              SkinShape shape, Color accent) {
    ShopItem it{id, title, ItemKind::Skin, code};
    it.price = price;
    it.unlockLevel = level;
    it.pattern = pattern;
    it.shape = shape;
    it.accent = accent;
    return it;
}

ShopItem Trail(const char* id, const char* title, int code, int price, int level, TrailStyle style,
               Color accent) {
    ShopItem it{id, title, ItemKind::Trail, code};
    it.price = price;
    it.unlockLevel = level;
    it.trail = style;
    it.accent = accent;
    return it;
}

}  // namespace

// No entry has both a price and an unlock level: Skin_Stripes is 40 and 0, Skin_Cube 0 and 5. The
// list is const and never resized, so item addresses stay valid while the program runs.
const std::vector<ShopItem>& Catalogue() {
    // Prices grow with what a level pays (about 20 to 60 coins with its reward block), so
    // the first buy comes after two or three levels and the dearest after a dozen or so.
    static const std::vector<ShopItem> items = {
        Skin("Skin_Classic", "CLASSIC", 1, 0, 0, SkinPattern::None, SkinShape::Ball, Color::White()),
        Skin("Skin_Stripes", "STRIPES", 2, 40, 0, SkinPattern::Stripes, SkinShape::Ball, Color::White()),
        Skin("Skin_Dots", "POLKA", 3, 60, 0, SkinPattern::Dots, SkinShape::Ball, Color::White()),
        Skin("Skin_Checker", "CHECKER", 4, 90, 0, SkinPattern::Checker, SkinShape::Ball, Color::Hex(0x2a2250)),
        Skin("Skin_Stars", "STARRY", 5, 120, 0, SkinPattern::Stars, SkinShape::Ball, Color::Hex(0xffe14d)),
        Skin("Skin_Zigzag", "ZIGZAG", 6, 160, 0, SkinPattern::Zigzag, SkinShape::Ball, Color::Hex(0x2a2250)),
        Skin("Skin_Cube", "CUBE", 7, 0, 5, SkinPattern::None, SkinShape::Cube, Color::Hex(0x7fe3ff)),
        Skin("Skin_Spiky", "SPIKY", 8, 220, 0, SkinPattern::None, SkinShape::Spiky, Color::Hex(0xffffff)),
        Skin("Skin_Planet", "PLANET", 9, 0, 10, SkinPattern::None, SkinShape::Planet, Color::Hex(0xffd21f)),
        Trail("Trail_Classic", "CLASSIC", 101, 0, 0, TrailStyle{0.9f, 1.7f, 0.3f}, Color::White()),
        Trail("Trail_Ribbon", "RIBBON", 102, 50, 0, TrailStyle{1.5f, 0.7f, 0.5f}, Color::Hex(0x7fe3ff)),
        Trail("Trail_Comet", "COMET", 103, 100, 0, TrailStyle{0.55f, 2.6f, 0.0f}, Color::Hex(0xffd21f)),
        Trail("Trail_Banner", "BANNER", 104, 0, 3, TrailStyle{1.3f, 2.2f, 2.0f}, Color::Hex(0xff7ac8)),
        Trail("Trail_Wisp", "WISP", 105, 150, 0, TrailStyle{2.2f, 1.1f, 0.0f}, Color::Hex(0xb89cff)),
    };
    return items;
}

// Compares the whole id, case included; an unknown id gives null.
const ShopItem* FindItem(std::string_view id) {
    for (const ShopItem& it : Catalogue())
        if (id == it.id) return &it;
    return nullptr;
}

// Kind and code must both match: Trail with 103 finds Trail_Comet, Skin with 103 gives null.
const ShopItem* FindItem(ItemKind kind, int code) {
    for (const ShopItem& it : Catalogue())
        if (it.kind == kind && it.code == code) return &it;
    return nullptr;
}

// The first entry of a kind is its default, so the free CLASSIC entries must stay ahead of their
// kind.
const ShopItem& DefaultItem(ItemKind kind) {
    for (const ShopItem& it : Catalogue())
        if (it.kind == kind) return it;
    // Reached only for a kind without entries; needs a list that is not empty.
    return Catalogue().front();
}

}  // namespace tints::shop
