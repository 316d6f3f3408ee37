// What the shop sells: looks for the pair, ball skins and trail styles.
//
// Every look is made by the game's own code (Looks.cpp): a skin is a pattern painted over
// the shell or a shape of its own, a trail style is the ribbon's length and width. An
// item is free, priced in coins, or comes with a level (owned once that level is reached).
// Item ids are also the names of the shop's buttons for finger scripts ("Skin_Stripes").
// Codes are what the save keeps for the equipped look: never reuse or renumber one.
#pragma once

#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace tints::shop {

enum class ItemKind { Skin, Trail };

enum class SkinPattern { None, Stripes, Dots, Checker, Stars, Zigzag };
enum class SkinShape { Ball, Cube, Spiky, Planet };

struct TrailStyle {
    float time = 0.9f;  // seconds a point lives
    float startWidth = 1.7f;
    float endWidth = 0.3f;
};

struct ShopItem {
    const char* id;     // button name and save key part
    const char* title;  // what the shop shows
    ItemKind kind;
    int code;
    int price = 0;        // coins
    int unlockLevel = 0;  // > 0: owned from this level on, not sold
    SkinPattern pattern = SkinPattern::None;
    SkinShape shape = SkinShape::Ball;
    Color accent = Color::White();  // the pattern's colour, and the tile's
    TrailStyle trail{};

    bool Free() const { return price <= 0 && unlockLevel <= 0; }
};

const std::vector<ShopItem>& Catalogue();
// Null when no item has that id / code of that kind.
const ShopItem* FindItem(std::string_view id);
const ShopItem* FindItem(ItemKind kind, int code);
// What a new player wears: the first item of the kind.
const ShopItem& DefaultItem(ItemKind kind);

}  // namespace tints::shop
