// Buying and equipping looks: what the player owns and wears, kept in the preference store.
//
//   "<product>_Own_<item id>"   1 once bought
//   "<product>_Equip_Skin"      code of the skin worn (Catalogue.h)
//   "<product>_Equip_Trail"     code of the trail style
//
// The coins are the game manager's CoinsTotal (saved as "<product>_Coins"). A purchase
// takes the price off once and saves the item and the new coin total in one transaction
// of the store; one the coins cannot pay for changes nothing. Without a game manager,
// or with SaveLoad off, purchases and choices live for the process only.
#pragma once

#include <string>

#include "shop/Catalogue.h"

namespace tints::shop {

enum class BuyResult {
    Bought,
    AlreadyOwned,    // free, bought before, or its level reached
    NotEnoughCoins,  // refused: nothing changes
    Locked,          // comes with a level not reached yet: not for sale
};

class Wallet {
public:
    static std::string OwnKey(const ShopItem& item);
    static std::string EquipKey(ItemKind kind);

    static int Coins();
    static bool Owns(const ShopItem& item);
    static BuyResult Buy(const ShopItem& item);
    // Wears the item from now on (saved). False when it is not owned.
    static bool Equip(const ShopItem& item);
    // The item of that kind the player wears; a save naming no item of ours wears the default.
    static const ShopItem& Equipped(ItemKind kind);

    // Forgets what the process holds without a store (tests).
    static void ResetForTests();
};

}  // namespace tints::shop
