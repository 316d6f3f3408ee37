// The screen template (UI_gOver): one clone per screen under the canvas, driven by its
// UI_Objs. Every panel starts hidden, so the moments before a screen decides (the
// 1.5 s after a fail, a pending interstitial) show the game itself.
//
//   UI_gOver (UI_Objs)
//     BlackRibbon        band behind the failed and completed panels
//     BlackFull          dimming behind the continue offer
//     uComplete          "LEVEL COMPLETE!", level label, Summary, Btn_Triple, Btn_Next
//     uFailed            "TRY AGAIN", level label
//     uAd                "CONTINUE?", countdown ring, Btn_Watch, Btn_Skip (hidden at first)
//     uIntro             prompts, by index: 0 Tutor_c_start, 1 Tutor_r, 2 Tutor_c,
//                        3 Tutor_c_start_t (ID 1 asks for a release, ID 2 for a hold),
//                        4 Tutor_c_goon (after a continue)
//     uIntro_t1          the level title shown with the intro, the gear Btn_Settings, Btn_Shop
//     uShop              the shop (ShopPanel), ShopTemplate.cpp
//     uSettings          the settings panel (SettingsPanel on the root): toggles, Btn_Privacy
//                        and Btn_Close
//     uConsent           the consent dialog (ConsentDialog), ShopTemplate.cpp
// Level labels are the objects named "lvlText".
//
// Anchors (platform/UI.h): the root and the dimming fill the whole canvas, to the true
// screen edges; the ribbon spans the full width. Each panel fills the canvas's safe
// area, so inside a panel anchor {0.5, 0.5} (the default) keeps a piece centred, {x, 0}
// holds it to the bottom safe edge and {x, 1} to the top one. A new panel made with
// Panel() follows the same rules; put bottom buttons on anchor {0.5, 0}.
#include "content/SceneKit.h"
#include "content/ScreenParts.h"
#include "game/GameManager.h"
#include "platform/UI.h"
#include "screens/AdTimer.h"
#include "screens/FadeText.h"
#include "screens/SettingsPanel.h"
#include "screens/UI_Objs.h"

namespace tints::content {

constexpr Color kInk{0.14f, 0.11f, 0.3f, 1};

GameObject* Ui(GameObject* parent, const std::string& name, Vec2 size, Vec3 offset, Vec2 anchor) {
    GameObject* o = Node(parent, name, offset);
    o->AddComponent<RectUI>(size, anchor);
    return o;
}

GameObject* Panel(GameObject* root, const std::string& name, RectUI::Fill fill) {
    GameObject* p = Node(root, name);
    p->AddComponent<RectUI>(fill);
    p->SetActive(false);
    return p;
}

TextLabel* Text(GameObject* parent, const std::string& name, const std::string& text, float size, Vec3 at,
                Color c, float width) {
    GameObject* o = Ui(parent, name, Vec2{width, size * 1.4f}, at);
    auto* t = o->AddComponent<TextLabel>(text, size, c);
    t->outline = size * 0.07f;
    t->outlineColor = Color{kInk.r, kInk.g, kInk.b, 0.65f};
    o->AddComponent<FadeText>();  // fades in each time its panel shows
    return t;
}

GameObject* ButtonUi(GameObject* parent, const std::string& name, const std::string& label, Vec3 at, Vec2 size,
                     Color c, const char* icon) {
    GameObject* b = Ui(parent, name, size, at);
    b->AddComponent<Image>(c, "pill");
    b->AddComponent<Button>();
    // The label's box stays inside the button and starts a small gap after the icon's
    // right edge, so a label as wide as its box still does not touch the icon.
    const float iconSize = size.y * 0.42f, iconCentre = size.y * 0.42f;
    const float iconRoom = icon ? iconCentre + iconSize * 0.5f + size.y * 0.07f : 0.0f;
    Text(b, "Label", label, size.y * 0.36f, Vec3{iconRoom * 0.5f, 0, 0}, Color::White(), size.x - iconRoom);
    if (icon) Ui(b, "Icon", Vec2{iconSize, iconSize}, Vec3{-size.x * 0.5f + iconCentre, 0, 0})
                  ->AddComponent<Image>(Color::White(), icon);
    return b;
}

namespace {

// A hand-and-ring hint: the ring pulses where the finger should be.
GameObject* Prompt(GameObject* parent, const std::string& name, const std::string& text, const char* icon, Color c) {
    // Held to the bottom safe edge, where the thumb is, above the start line.
    GameObject* p = Ui(parent, name, Vec2{1080, 700}, Vec3{0, 440, 0}, Vec2{0.5f, 0});
    Ui(p, "Glow", Vec2{360, 360}, Vec3{0, 60, 0})->AddComponent<Image>(Color{c.r, c.g, c.b, 0.45f}, "glow");
    Ui(p, "Ring", Vec2{200, 200}, Vec3{0, 60, 0})->AddComponent<Image>(Color::White(), "ring");
    Ui(p, "Icon", Vec2{90, 90}, Vec3{0, 60, 0})->AddComponent<Image>(c, icon);
    Text(p, "Text", text, 84, Vec3{0, -140, 0});
    p->SetActive(false);
    return p;
}

// ---- the settings panel

// A row of the settings panel: a wide pill with its label on the left; a toggle adds
// its state ("ON" / "OFF") on the right. Rows stack down from the top of the card by
// their index.
GameObject* SettingsRow(GameObject* card, const std::string& name, const std::string& label, int index,
                        bool toggle) {
    constexpr float kFirstRowY = 250, kRowStep = 175;
    const Vec2 size{700, 140};
    GameObject* b = Ui(card, name, size, Vec3{0, kFirstRowY - kRowStep * static_cast<float>(index), 0});
    b->AddComponent<Image>(toggle ? SettingsPanel::kOnColor : Color{1, 1, 1, 0.25f}, "pill");
    b->AddComponent<Button>();
    TextLabel* t = Text(b, "Label", label, 58, Vec3{toggle ? -110.0f : 0.0f, 0, 0});
    if (toggle) {
        t->align = TextAlign::Left;
        t->Object().GetComponent<RectUI>()->size = Vec2{440, 80};
        Text(b, "State", "ON", 58, Vec3{230, 0, 0})->Object().GetComponent<RectUI>()->size = Vec2{160, 80};
    }
    return b;
}

void BuildSettingsPanel(GameObject* root) {
    // Last under the root: drawn over every other panel, and its buttons win the press.
    GameObject* panel = Panel(root, "uSettings", RectUI::Fill::Parent);
    panel->AddComponent<Image>(Color{0.05f, 0.03f, 0.12f, 0.72f}, "rect");
    // The backdrop takes every press that misses a row, so nothing starts behind it.
    panel->AddComponent<Button>()->clickSound = false;
    GameObject* card = Ui(panel, "Card", Vec2{860, 1120}, Vec3{0, 40, 0});
    card->AddComponent<Image>(Color{kInk.r, kInk.g, kInk.b, 0.92f}, "round");
    Text(card, "Title", "SETTINGS", 96, Vec3{0, 440, 0});
    // The rows, top to bottom; a new one takes the next index (the card fits five).
    SettingsRow(card, "Btn_Sound", "SOUND", 0, true);
    SettingsRow(card, "Btn_Music", "MUSIC", 1, true);
    SettingsRow(card, "Btn_Haptics", "VIBRATION", 2, true);
    SettingsRow(card, "Btn_Privacy", "PRIVACY", 3, false);  // UI_Objs opens the consent dialog
    ButtonUi(card, "Btn_Close", "CLOSE", Vec3{0, -470, 0}, Vec2{420, 120}, Color::Hex(0xff3b8d), "cross");
}

}  // namespace

void BuildScreenTemplate(GameManager& gm, const SceneKit&) {
    GameObject* root = Template("UI_gOver");
    root->AddComponent<RectUI>(RectUI::Fill::Parent);
    auto* screen = root->AddComponent<UI_Objs>();

    GameObject* ribbon = Panel(root, "BlackRibbon", RectUI::Fill::Width);
    ribbon->GetComponent<RectUI>()->size = Vec2{1080, 640};
    ribbon->AddComponent<Image>(Color{0.05f, 0.03f, 0.12f, 0.6f}, "rect");
    Panel(root, "BlackFull", RectUI::Fill::Parent)->AddComponent<Image>(Color{0.05f, 0.03f, 0.12f, 0.7f}, "rect");

    GameObject* complete = Panel(root, "uComplete");
    // Taller than the failed panel: the run's summary sits between the title and the buttons.
    Ui(complete, "Shine", Vec2{700, 700}, Vec3{0, 300, 0})->AddComponent<Image>(Color::Hex(0xffd21f, 0.35f), "glow");
    Ui(complete, "Star", Vec2{200, 200}, Vec3{0, 360, 0})->AddComponent<Image>(Color::Hex(0xffd21f), "star");
    Text(complete, "Title", "LEVEL COMPLETE!", 96, Vec3{0, 200, 0});
    Text(complete, "lvlText", "Level 1", 60, Vec3{0, 105, 0}, Color::Hex(0xfff3b0));
    BuildSummary(complete);
    ButtonUi(complete, "Btn_Triple", "x3 COINS", Vec3{-225, -375, 0}, Vec2{420, 150}, Color::Hex(0xff3b8d), "play");
    ButtonUi(complete, "Btn_Next", "NEXT", Vec3{225, -375, 0}, Vec2{420, 150}, Color::Hex(0x3ad17a), "play");

    GameObject* failed = Panel(root, "uFailed");
    Ui(failed, "Icon", Vec2{180, 180}, Vec3{0, 170, 0})->AddComponent<Image>(Color::Hex(0xff4d6a), "cross");
    Text(failed, "Title", "TRY AGAIN", 110, Vec3{0, 10, 0});
    Text(failed, "lvlText", "Level 1", 60, Vec3{0, -100, 0}, Color::Hex(0xffd0dc));

    GameObject* ad = Panel(root, "uAd");
    Text(ad, "Title", "CONTINUE?", 110, Vec3{0, 380, 0});
    GameObject* ring = Ui(ad, "TimerRing", Vec2{300, 300}, Vec3{0, 120, 0});
    Ui(ring, "Back", Vec2{300, 300})->AddComponent<Image>(Color{1, 1, 1, 0.2f}, "ring");
    ring->AddComponent<FillImage>(Color::Hex(0xffd21f), FillMethod::Radial360, "ring");
    auto* countdown = ring->AddComponent<AdTimer>();
    Ui(ring, "Heart", Vec2{130, 130})->AddComponent<Image>(Color::Hex(0xff4d6a), "heart");
    ButtonUi(ad, "Btn_Watch", "WATCH VIDEO", Vec3{0, -160, 0}, Vec2{640, 160}, Color::Hex(0xff3b8d), "play");
    GameObject* skip = ButtonUi(ad, "Btn_Skip", "NO, THANKS", Vec3{0, -360, 0}, Vec2{420, 110}, Color{1, 1, 1, 0.25f});
    skip->SetActive(false);
    countdown->SkipBtn = skip;

    // uIntro's children are also addressed by index: 0, then 1 for ID 1, 2 for ID 2.
    GameObject* intro = Panel(root, "uIntro");
    Prompt(intro, "Tutor_c_start", "HOLD TO TWIST", "circle", Color::Hex(0xff3b8d));
    Prompt(intro, "Tutor_r", "RELEASE!", "arrow", Color::Hex(0x1fd2ff));
    Prompt(intro, "Tutor_c", "HOLD!", "circle", Color::Hex(0xff3b8d));
    // Its foot stays 180 above the bottom safe edge, clear of the house-ad banner (168).
    GameObject* startText = Ui(intro, "Tutor_c_start_t", Vec2{1080, 80}, Vec3{0, 220, 0}, Vec2{0.5f, 0});
    Text(startText, "Text", "tap and hold to start", 56, Vec3{}, Color{1, 1, 1, 0.9f});
    startText->SetActive(false);
    // After a continue: the run waits for the finger where it failed.
    Prompt(intro, "Tutor_c_goon", "HOLD TO GO ON", "circle", Color::Hex(0xff3b8d));

    GameObject* title = Panel(root, "uIntro_t1");
    // Under the HUD's progress bar, whatever the screen's height.
    GameObject* titleBox = Ui(title, "TitleBox", Vec2{1080, 140}, Vec3{0, -400, 0}, Vec2{0.5f, 1});
    Text(titleBox, "lvlText", "Level 1", 100, Vec3{});
    // The gear, top left under the run timer: only on the intro, never during a run.
    GameObject* gear = Ui(title, "Btn_Settings", Vec2{130, 130}, Vec3{110, -220, 0}, Vec2{0, 1});
    gear->AddComponent<Image>(Color{kInk.r, kInk.g, kInk.b, 0.5f}, "circle");
    gear->AddComponent<Button>();
    Ui(gear, "Icon", Vec2{92, 92})->AddComponent<Image>(Color::White(), "gear");
    ButtonUi(titleBox, "Btn_Shop", "SHOP", Vec3{360, -140, 0}, Vec2{260, 110}, Color::Hex(0xffb51f), "coin");

    BuildShopPanel(root);
    BuildSettingsPanel(root);
    root->AddComponent<SettingsPanel>();
    // Over everything else, the settings panel included (its Privacy row opens it).
    BuildConsentDialog(root);

    // The screen finds these by name too; bound here so the template reads on its own.
    screen->BlackRibbon = ribbon;
    screen->BlackFull = root->FindChild("BlackFull");
    screen->uComplete = complete;
    screen->uFailed = failed;
    screen->uAd = ad;
    screen->uIntro = intro;
    screen->uIntro_t1 = title;
    gm.UI_gOver = root;
}

}  // namespace tints::content
