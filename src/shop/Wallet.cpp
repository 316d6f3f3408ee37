#include "shop/Wallet.h"

#include <set>

#include "game/GameManager.h"
#include "platform/AppInfo.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/PreferenceStore.h"

namespace tints::shop {

namespace {

// Without a store to keep them (SaveLoad off, no data folder) choices last the process.
std::set<std::string> g_ownedInMemory;
int g_equippedInMemory[2] = {0, 0};

int KindIndex(ItemKind kind) { return kind == ItemKind::Skin ? 0 : 1; }

PreferenceStore* Store() {
    GameManager* gm = GameManager::instance.Get();
    if (gm && !gm->SaveLoad) return nullptr;
    return Engine::Exists() ? Engine::Current().prefs : nullptr;
}

// The one place a purchase reaches the disk: the item and the coins left in one durable
// write, so the price is taken exactly when the item is the player's, never one without
// the other, whenever the process dies.
void CommitPurchase(PreferenceStore& prefs, const ShopItem& item, int coinsAfter) {
    PreferenceStore::Transaction purchase(prefs);
    prefs.SetInt(Wallet::OwnKey(item), 1);
    prefs.SetInt(GameManager::CoinsKey(), coinsAfter);
    purchase.Commit();
}

}  // namespace

std::string Wallet::OwnKey(const ShopItem& item) { return std::string(ProductName()) + "_Own_" + item.id; }

std::string Wallet::EquipKey(ItemKind kind) {
    return std::string(ProductName()) + (kind == ItemKind::Skin ? "_Equip_Skin" : "_Equip_Trail");
}

int Wallet::Coins() {
    GameManager* gm = GameManager::instance.Get();
    return gm ? gm->CoinsTotal : 0;
}

bool Wallet::Owns(const ShopItem& item) {
    if (item.Free()) return true;
    if (item.unlockLevel > 0) {
        GameManager* gm = GameManager::instance.Get();
        return gm && gm->Level >= item.unlockLevel;
    }
    if (const PreferenceStore* prefs = Store()) return prefs->GetInt(OwnKey(item)) == 1;
    return g_ownedInMemory.count(item.id) != 0;
}

BuyResult Wallet::Buy(const ShopItem& item) {
    if (Owns(item)) return BuyResult::AlreadyOwned;
    if (item.unlockLevel > 0) return BuyResult::Locked;
    GameManager* gm = GameManager::instance.Get();
    if (!gm || gm->CoinsTotal < item.price) return BuyResult::NotEnoughCoins;
    gm->CoinsTotal -= item.price;
    if (gm->coins_Text) gm->coins_Text->text = std::to_string(gm->CoinsTotal);
    if (PreferenceStore* prefs = Store())
        CommitPurchase(*prefs, item, gm->CoinsTotal);
    else
        g_ownedInMemory.insert(item.id);
    Log::Info(std::string("Shop: bought ") + item.id + " for " + std::to_string(item.price) + ", " +
              std::to_string(gm->CoinsTotal) + " coins left");
    return BuyResult::Bought;
}

bool Wallet::Equip(const ShopItem& item) {
    if (!Owns(item)) return false;
    if (PreferenceStore* prefs = Store())
        prefs->SetInt(EquipKey(item.kind), item.code);
    else
        g_equippedInMemory[KindIndex(item.kind)] = item.code;
    return true;
}

const ShopItem& Wallet::Equipped(ItemKind kind) {
    int code = 0;
    if (const PreferenceStore* prefs = Store()) {
        if (!prefs->HasKey(EquipKey(kind))) return DefaultItem(kind);
        code = prefs->GetInt(EquipKey(kind));
    } else {
        code = g_equippedInMemory[KindIndex(kind)];
        if (code == 0) return DefaultItem(kind);
    }
    const ShopItem* item = FindItem(kind, code);
    if (!item) {
        Log::Warning("Saved look " + EquipKey(kind) + " = " + std::to_string(code) +
                     " is no item of the shop; wearing the default");
        return DefaultItem(kind);
    }
    // A save that says "wear" an item it does not own (edited by hand) is not honoured.
    return Owns(*item) ? *item : DefaultItem(kind);
}

void Wallet::ResetForTests() {
    g_ownedInMemory.clear();
    g_equippedInMemory[0] = g_equippedInMemory[1] = 0;
}

}  // namespace tints::shop
