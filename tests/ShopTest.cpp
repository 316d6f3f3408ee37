// The shop: buying (refused and paid, the price taken once, in one save with the item),
// equipping that outlives the process, the looks on the pair, and the shop on the game's
// own intro screen played as a person would, with the finger on its buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "content/DefaultScene.h"
#include "game/GameManager.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Material.h"
#include "platform/PreferenceStore.h"
#include "platform/Trail.h"
#include "platform/UI.h"
#include "screens/ShopPanel.h"
#include "shop/Catalogue.h"
#include "shop/Looks.h"
#include "shop/Wallet.h"
#include "support/GameFixture.h"

#include <unistd.h>

namespace tints {
namespace {

namespace fs = std::filesystem;
using shop::BuyResult;
using shop::ItemKind;
using shop::ShopItem;
using shop::Wallet;

// An unknown id fails the test through EXPECT and then falls back to the first item, so callers
// always get a valid reference. ASSERT would not compile here, as it returns without a value.
const ShopItem& Item(const char* id) {
    const ShopItem* it = shop::FindItem(id);
    EXPECT_NE(it, nullptr) << id;
    return it ? *it : shop::Catalogue().front();
}

// Binary mode keeps the bytes as they are on disk. A file that does not exist reads as an empty
// string, so a before and after comparison also holds when nothing has been saved yet.
std::string FileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---------------------------------------------------------------- the catalogue

TEST(ShopCatalogue, EnoughLooksEachReachableAndNamedForScripts) {
    int skins = 0, trails = 0;
    for (const ShopItem& it : shop::Catalogue()) {
        (it.kind == ItemKind::Skin ? skins : trails) += 1;
        const std::string prefix = it.kind == ItemKind::Skin ? "Skin_" : "Trail_";
        // rfind with position 0 can match at the very start or nowhere, which makes it a test for
        // the prefix.
        EXPECT_EQ(std::string(it.id).rfind(prefix, 0), 0u) << it.id;
        // The lookups are compared by address. If two entries shared an id, the lookup would
        // return one of them and the check would fail for the other.
        EXPECT_EQ(shop::FindItem(it.id), &it) << "ids are unique";
        EXPECT_EQ(shop::FindItem(it.kind, it.code), &it) << "codes are unique within a kind";
        EXPECT_FALSE(it.price > 0 && it.unlockLevel > 0) << it.id << ": sold or earned, not both";
        if (it.kind == ItemKind::Skin) {
            EXPECT_TRUE(it.pattern != shop::SkinPattern::None || it.shape != shop::SkinShape::Ball ||
                        &it == &shop::DefaultItem(ItemKind::Skin))
                << it.id << " must look different from the plain ball";
        }
    }
    EXPECT_GE(skins, 8);
    EXPECT_GE(trails, 4);
    EXPECT_TRUE(shop::DefaultItem(ItemKind::Skin).Free());
    EXPECT_TRUE(shop::DefaultItem(ItemKind::Trail).Free());
}

TEST(ShopCatalogue, PatternsCoverPartOfTheBallWithSoftEdges) {
    for (shop::SkinPattern p : {shop::SkinPattern::Stripes, shop::SkinPattern::Dots, shop::SkinPattern::Checker,
                                shop::SkinPattern::Stars, shop::SkinPattern::Zigzag}) {
        TextureRef t = shop::PatternTexture(p);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(shop::PatternTexture(p), t) << "made once";
        size_t opaque = 0, edge = 0, n = t->pixels.size() / 4;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t a = t->pixels[i * 4 + 3];
            // Each comparison adds 0 or 1. Alpha 201 to 255 counts as opaque, 1 to 200 as edge,
            // and 0 as neither.
            opaque += a > 200;
            edge += a > 0 && a <= 200;
        }
        const double cover = static_cast<double>(opaque) / static_cast<double>(n);
        // For example, a 64 by 64 texture has 4096 pixels, so between 205 and 2867 of them must be
        // opaque to pass both bounds.
        EXPECT_GT(cover, 0.05) << static_cast<int>(p);
        EXPECT_LT(cover, 0.7) << static_cast<int>(p) << ": the ball's own colour must show";
        EXPECT_GT(edge, 0u) << "antialiased edges";
    }
    EXPECT_EQ(shop::PatternTexture(shop::SkinPattern::None), nullptr);
}

// ---------------------------------------------------------------- the wallet

class WalletTest : public ::testing::Test {
protected:
    // f is declared at the end of the class but is still constructed before this body runs, so it
    // can be used here.
    WalletTest() {
        f.Build();
        f.Step();
    }
    GameManager& gm() { return f.gm(); }
    // Sets the live count and the stored one together, so a purchase starts with both equal. A
    // test that wants unsaved coins changes CoinsTotal alone.
    void SetCoins(int coins) {
        gm().CoinsTotal = coins;
        f.prefs->SetInt(GameManager::CoinsKey(), coins);
    }
    // A new process on the same save.
    void Restart() {
        // The old scene is cleared before its store is replaced. Fetch the manager through gm()
        // again afterwards instead of keeping a reference across this call; catalogue items stay
        // valid, as nothing here rebuilds the catalogue.
        f.engine.Clear();
        f.OpenPrefs();
        f.Build();
        f.Step();
    }
    testing::GameFixture f;
};

TEST_F(WalletTest, APurchaseTheCoinsCannotPayForChangesNothing) {
    // One coin short of the price of 40, the closest case that must still be refused. The price is
    // asserted below because 39 proves nothing if it changes.
    SetCoins(39);
    // Read after SetCoins, so that the coins written by the test itself do not count as a change.
    const std::string before = FileText(f.PrefsFile());
    const ShopItem& stripes = Item("Skin_Stripes");
    ASSERT_EQ(stripes.price, 40);
    EXPECT_EQ(Wallet::Buy(stripes), BuyResult::NotEnoughCoins);
    EXPECT_EQ(gm().CoinsTotal, 39);
    EXPECT_FALSE(Wallet::Owns(stripes));
    EXPECT_FALSE(Wallet::Equip(stripes)) << "not owned, not worn";
    EXPECT_EQ(&Wallet::Equipped(ItemKind::Skin), &shop::DefaultItem(ItemKind::Skin));
    EXPECT_EQ(FileText(f.PrefsFile()), before) << "nothing was written";
}

TEST_F(WalletTest, APaidPurchaseTakesThePriceOnceAndIsSavedWithTheItem) {
    SetCoins(100);
    const ShopItem& stripes = Item("Skin_Stripes");
    EXPECT_EQ(Wallet::Buy(stripes), BuyResult::Bought);
    EXPECT_EQ(gm().CoinsTotal, 60);
    EXPECT_EQ(gm().coins_Text->text, "60") << "the counter shows it at once";
    // The 60 coins left would pay the price of 40 again, so this answer has to come from ownership
    // and not from a lack of coins.
    EXPECT_EQ(Wallet::Buy(stripes), BuyResult::AlreadyOwned) << "bought once";
    EXPECT_EQ(gm().CoinsTotal, 60);
    // On disk both together: the file holds the item and the coins left.
    PreferenceStore disk(f.PrefsFile());
    // disk is a second store opened on the same file, so these reads show what was really written
    // and not what f.prefs holds in memory.
    EXPECT_EQ(disk.GetInt(GameManager::CoinsKey()), 60);
    EXPECT_EQ(disk.GetInt(Wallet::OwnKey(stripes)), 1);

    Restart();
    EXPECT_EQ(gm().CoinsTotal, 60);
    EXPECT_TRUE(Wallet::Owns(stripes));
    EXPECT_EQ(Wallet::Buy(stripes), BuyResult::AlreadyOwned);
    EXPECT_EQ(gm().CoinsTotal, 60);
}

TEST_F(WalletTest, CoinsPickedUpInAFailedRunPayTooAndAreSavedWithThePurchase) {
    // The saved 30 could not pay 40, but the live 30 + 15 = 45 can. The purchase therefore has to
    // go by the live count, and 45 - 40 = 5 is what must reach the file.
    SetCoins(30);
    gm().CoinsTotal += 15;  // picked up, not saved yet (only a reward landing saves them)
    EXPECT_EQ(Wallet::Buy(Item("Skin_Stripes")), BuyResult::Bought);
    EXPECT_EQ(PreferenceStore(f.PrefsFile()).GetInt(GameManager::CoinsKey()), 5);
}

TEST_F(WalletTest, LevelLooksComeWithTheirLevelAndAreNotForSale) {
    // Far more coins than needed, so that the refusal below can be due to the level and nothing
    // else.
    SetCoins(10000);
    const ShopItem& cube = Item("Skin_Cube");
    ASSERT_EQ(cube.unlockLevel, 5);
    gm().Level = 4;
    EXPECT_FALSE(Wallet::Owns(cube));
    EXPECT_EQ(Wallet::Buy(cube), BuyResult::Locked);
    EXPECT_EQ(gm().CoinsTotal, 10000);
    // Reaching the level is enough: Owns turns true with no Buy in between, and Equip accepts the
    // item.
    gm().Level = 5;
    EXPECT_TRUE(Wallet::Owns(cube));
    EXPECT_TRUE(Wallet::Equip(cube));
}

TEST_F(WalletTest, TheEquippedLookOutlivesTheProcessAndIsWornByTheNewScene) {
    SetCoins(500);
    const ShopItem& dots = Item("Skin_Dots");
    const ShopItem& comet = Item("Trail_Comet");
    ASSERT_EQ(Wallet::Buy(dots), BuyResult::Bought);
    ASSERT_EQ(Wallet::Buy(comet), BuyResult::Bought);
    EXPECT_EQ(&Wallet::Equipped(ItemKind::Skin), &shop::DefaultItem(ItemKind::Skin)) << "buying is not wearing";
    ASSERT_TRUE(Wallet::Equip(dots));
    ASSERT_TRUE(Wallet::Equip(comet));

    Restart();
    EXPECT_EQ(&Wallet::Equipped(ItemKind::Skin), &dots);
    EXPECT_EQ(&Wallet::Equipped(ItemKind::Trail), &comet);
}

TEST_F(WalletTest, ASaveNamingNoItemOrOneNotOwnedWearsTheDefault) {
    // The equip key stores an item's code. Writing it straight to the store gets past Equip, which
    // refuses items that are not owned, and 999 matches no code.
    f.prefs->SetInt(Wallet::EquipKey(ItemKind::Skin), 999);
    EXPECT_EQ(&Wallet::Equipped(ItemKind::Skin), &shop::DefaultItem(ItemKind::Skin));
    EXPECT_TRUE(f.log.Contains("is no item of the shop"));
    // The other way to the default: this code does name an item, but the save holds no purchase of
    // it.
    f.prefs->SetInt(Wallet::EquipKey(ItemKind::Trail), Item("Trail_Wisp").code);  // never bought
    EXPECT_EQ(&Wallet::Equipped(ItemKind::Trail), &shop::DefaultItem(ItemKind::Trail));
}

TEST_F(WalletTest, WithoutSavingPurchasesLastTheProcessOnly) {
    gm().SaveLoad = false;
    // Set directly, since SetCoins would also write to the store and this test needs the file left
    // alone.
    gm().CoinsTotal = 100;
    const std::string before = FileText(f.PrefsFile());
    EXPECT_EQ(Wallet::Buy(Item("Skin_Stripes")), BuyResult::Bought);
    EXPECT_TRUE(Wallet::Equip(Item("Skin_Stripes")));
    EXPECT_EQ(&Wallet::Equipped(ItemKind::Skin), &Item("Skin_Stripes"));
    EXPECT_EQ(FileText(f.PrefsFile()), before);
}

// ---------------------------------------------------------------- the shop on the intro screen

// The game's own scene, as a window run shows it, the finger on the shop's buttons.
class ShopScreen : public ::testing::Test {
protected:
    // The process id keeps test processes running side by side apart. Tests within one process
    // share the name, hence the removal before the folder is made.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tints-shop-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        Quit();
        fs::remove_all(dir);
    }
    // The engine holds a plain pointer to the store, so it is cleared and destroyed while the
    // store still exists. Calling this with nothing running does nothing, which lets both Launch
    // and TearDown call it freely.
    void Quit() {
        if (engine) engine->Clear();
        engine.reset();
        prefs.reset();
    }
    // Starts the game as a new process would. A negative amount leaves the saved coins as they
    // are, while 0 or more is stored before the scene loads. The returned reference is good until
    // the next Launch or Quit.
    GameManager& Launch(int coins = -1) {
        Quit();
        testing::GameFixture::ResetProcessStatics();
        engine = std::make_unique<Engine>();
        prefs = std::make_unique<PreferenceStore>(dir / "prefs.txt");
        if (coins >= 0) prefs->SetInt(GameManager::CoinsKey(), coins);
        engine->prefs = prefs.get();
        ContentOptions o;
        o.assetsDir = std::string(TINTS_SOURCE_DIR) + "/assets";
        o.forceLevel = 1;
        o.withAds = false;
        o.withAnalytics = false;
        RegisterGameScene(*engine, o);
        engine->LoadSceneNow(kGameSceneName);
        engine->Frame(kDt);
        return *GameManager::instance;
    }
    // A person's tap on a shown button: the finger goes down on it and lifts a frame later.
    void Tap(const char* name) {
        Button* b = UI::FindButton(name);
        // ASSERT leaves Tap alone and not the calling test, which goes on after a missing button
        // with the failure recorded.
        ASSERT_NE(b, nullptr) << name << " is not shown";
        // The finger goes to the same point whichever button is named; Click is what works the
        // button. Both come before the frame, so the game sees the finger down in the same frame
        // as the click and could take it for the start of a run.
        engine->input.Press({0.5f, 0.5f});
        EXPECT_TRUE(b->Click());
        engine->Frame(kDt);
        engine->input.Release({0.5f, 0.5f});
        engine->Frame(kDt);
    }
    // Looked up afresh on each call, because the panel goes away with the intro screen. Null means
    // that the screen, the panel or its component is not there.
    ShopPanel* Shop() {
        GameObject* screen = GameManager::instance->UI_canvas.Get();
        GameObject* panel = screen ? screen->FindDescendant("uShop") : nullptr;
        return panel ? panel->GetComponent<ShopPanel>() : nullptr;
    }
    // Looks at the first of the pair only. Null is the normal answer for a plain ball, which
    // carries no decoration.
    GameObject* Deco(const GameManager& gm) const {
        GameObject* shell = gm.SpinChar1 ? gm.SpinChar1->FindChild("Shell") : nullptr;
        return shell ? shell->FindChild("SkinDeco") : nullptr;
    }
    // An object that does not exist counts as not shown, so a misspelt name would also satisfy
    // EXPECT_FALSE.
    bool Shown(const char* name) const {
        GameObject* screen = GameManager::instance->UI_canvas.Get();
        GameObject* o = screen ? screen->FindDescendant(name) : nullptr;
        return o && o->ActiveInHierarchy();
    }

    static constexpr float kDt = 1.0f / 30.0f;
    LogCapture log;
    fs::path dir;
    // Declared before engine so that it is destroyed after it, the same order as in Quit.
    std::unique_ptr<PreferenceStore> prefs;
    std::unique_ptr<Engine> engine;
};

TEST_F(ShopScreen, TheShopTakesTheFingerPreviewsLiveRefusesWhatCoinsCannotPayAndSellsWhatTheyCan) {
    GameManager& gm = Launch(50);
    ASSERT_TRUE(Shown("Btn_Shop"));
    Tap("Btn_Shop");
    ASSERT_NE(Shop(), nullptr);
    ASSERT_TRUE(Shop()->IsOpen());
    EXPECT_FALSE(Shown("Tutor_c_start")) << "the intro's prompt makes room";
    EXPECT_EQ(gm.Moving, -1) << "the tap on the shop's button did not start the run";

    // Held and moved about inside the shop: still no run.
    engine->input.Press({0.5f, 0.3f});
    // 30 frames of 1/30 s hold the finger down for one second.
    for (int i = 0; i < 30; ++i) engine->Frame(kDt);
    engine->input.Release({0.5f, 0.3f});
    engine->Frame(kDt);
    EXPECT_EQ(gm.Moving, -1);
    EXPECT_EQ(gm.IntroAnim, -1);

    // A skin too dear: shown on the pair at once, refused with the sign, nothing taken.
    Tap("Skin_Checker");
    ASSERT_NE(Deco(gm), nullptr) << "previewed on the pair";
    EXPECT_TRUE(Shown("Btn_Buy"));
    EXPECT_FALSE(Shown("Btn_Equip"));
    Tap("Btn_Buy");
    EXPECT_TRUE(Shop()->RefusedShown());
    EXPECT_TRUE(Shown("Refused"));
    EXPECT_EQ(gm.CoinsTotal, 50);
    EXPECT_TRUE(log.Contains("Shop: refused Skin_Checker: costs 90, 50 coins"));
    // The cast drops the fraction, and kDt as a float is not exactly 1/30, so the quotient may
    // fall just under a whole number. The two extra frames make up for that.
    for (int i = 0; i < static_cast<int>(ShopPanel::kRefusedSeconds / kDt) + 2; ++i) engine->Frame(kDt);
    EXPECT_FALSE(Shown("Refused")) << "the sign goes after a moment";

    // One it can pay for: bought, then equipped.
    Tap("Skin_Stripes");
    Tap("Btn_Buy");
    // 50 - 40 = 10; the refused purchase before it took nothing.
    EXPECT_EQ(gm.CoinsTotal, 10);
    EXPECT_FALSE(Shop()->RefusedShown());
    EXPECT_FALSE(Shown("Btn_Buy"));
    ASSERT_TRUE(Shown("Btn_Equip"));
    Tap("Btn_Equip");
    EXPECT_EQ(&Wallet::Equipped(ItemKind::Skin), &Item("Skin_Stripes"));

    // A trail style tried on and not bought goes back when the shop closes.
    Tap("Btn_TabTrails");
    Tap("Trail_Comet");
    EXPECT_FLOAT_EQ(gm.PaintP1->GetComponent<TrailRenderer>()->startWidth, Item("Trail_Comet").trail.startWidth);
    EXPECT_TRUE(Shown("TrailPreview"));
    Tap("Btn_ShopClose");
    EXPECT_FALSE(Shop()->IsOpen());
    // Closing puts back the equipped trail, which is still the default because no trail was
    // bought.
    EXPECT_FLOAT_EQ(gm.PaintP1->GetComponent<TrailRenderer>()->startWidth,
                    shop::DefaultItem(ItemKind::Trail).trail.startWidth);
    ASSERT_NE(Deco(gm), nullptr) << "the bought skin stays on";
    EXPECT_TRUE(Shown("Btn_Shop")) << "back on the intro";
    EXPECT_EQ(gm.Moving, -1) << "the tap on close did not start the run either";

    // Then the player touches the screen and the run starts as always.
    engine->input.Press({0.5f, 0.5f});
    for (int i = 0; i < 10; ++i) engine->Frame(kDt);
    EXPECT_GE(gm.Moving, 1);
    EXPECT_EQ(Shop(), nullptr) << "the intro screen went with the start";

    // The next start wears the stripes.
    GameManager& again = Launch();
    // Launch got no amount, so these 10 coins come from the save. gm belonged to the scene that
    // has ended and must not be used from here on.
    EXPECT_EQ(again.CoinsTotal, 10);
    GameObject* deco = Deco(again);
    ASSERT_NE(deco, nullptr);
    GameObject* pattern = deco->FindChild("Pattern");
    ASSERT_NE(pattern, nullptr);
    // Comparing texture pointers is enough, since PatternTexture gives the same texture for a
    // pattern each time.
    EXPECT_EQ(pattern->GetComponent<MeshRenderer>()->SharedMaterial()->GetTexture(),
              shop::PatternTexture(shop::SkinPattern::Stripes));
}

// A tile's name and its state line (a price, LEVEL 10, EQUIPPED) stay inside the tile
// and clear of each other.
TEST_F(ShopScreen, EachTileKeepsItsTwoLinesInsideAndApart) {
    Launch(50);
    Tap("Btn_Shop");
    ASSERT_NE(Shop(), nullptr);
    // No tab is tapped first, so the tiles of both kinds must exist as soon as the shop opens.
    for (const shop::ShopItem& item : shop::Catalogue()) {
        const GameObject* tile = Shop()->Object().FindDescendant(item.id);
        ASSERT_NE(tile, nullptr) << item.id;
        const GameObject* name = tile->FindChild("Name");
        const GameObject* state = tile->FindChild("Price");
        ASSERT_TRUE(name && state) << item.id;
        const Vec2 t = tile->GetComponent<RectUI>()->size;
        const Vec2 n = name->GetComponent<RectUI>()->size, p = state->GetComponent<RectUI>()->size;
        for (const auto& [obj, size] : {std::pair{name, n}, std::pair{state, p}}) {
            EXPECT_LE(std::fabs(obj->LocalPosition().x) + size.x * 0.5f, t.x * 0.5f) << item.id << " " << obj->Name();
            EXPECT_LE(std::fabs(obj->LocalPosition().y) + size.y * 0.5f, t.y * 0.5f) << item.id << " " << obj->Name();
        }
        // The name's lower edge minus the state line's upper edge, with y pointing up. Zero
        // passes: the two may touch but not overlap.
        EXPECT_GE((name->LocalPosition().y - n.y * 0.5f) - (state->LocalPosition().y + p.y * 0.5f), 0) << item.id;
    }
}

TEST_F(ShopScreen, EachSkinDressesBothShellsAndThePlainBallTakesItAllOff) {
    GameManager& gm = Launch();
    for (const ShopItem& it : shop::Catalogue()) {
        if (it.kind != ItemKind::Skin) continue;
        // Dresses the pair directly, without the wallet, so no skin has to be bought or unlocked
        // here.
        shop::WearSkin(gm, it);
        engine->Frame(kDt);  // a replaced decoration goes at the end of the frame
        for (const Ref<GameObject>* spin : {&gm.SpinChar1, &gm.SpinChar2}) {
            GameObject* shell = (*spin)->FindChild("Shell");
            ASSERT_NE(shell, nullptr);
            const bool plain = it.pattern == shop::SkinPattern::None && it.shape == shop::SkinShape::Ball;
            // Compares two truths: the decoration must be missing for the plain ball and present
            // for each other skin.
            EXPECT_EQ(shell->FindChild("SkinDeco") == nullptr, plain) << it.id;
            EXPECT_EQ(shell->GetComponent<MeshRenderer>()->mesh,
                      it.shape == shop::SkinShape::Cube ? MeshKind::Box : MeshKind::Sphere)
                << it.id;
            int decos = 0;
            // Counted by hand because FindChild returns a single child and would hide a decoration
            // left over from the previous skin.
            for (const auto& c : shell->Children()) decos += c->Name() == "SkinDeco";
            EXPECT_LE(decos, 1) << it.id << ": one look at a time";
        }
    }
    // Back to the plain ball: the size it started with.
    shop::WearSkin(gm, Item("Skin_Cube"));
    // Follows the cube with no frame in between, so the size must be restored by the call itself.
    shop::WearSkin(gm, shop::DefaultItem(ItemKind::Skin));
    EXPECT_FLOAT_EQ(gm.SpinChar1->FindChild("Shell")->LocalScale().x, 2.2f);
}

}  // namespace
}  // namespace tints
