// The HUD canvas (1080 x 1920 portrait reference, grown to the screen's shape): level
// progress bar at the top with the current and next level, the coin counter, the run
// timer, the final-jump power bar and the two intro trail images.
//
// Anchors (platform/UI.h): the readouts hang under "Safe", the canvas's safe area, so
// they hold to its top edge (progress, coins, timer) or bottom edge (power bar) on any
// screen and stay clear of a notch. New HUD pieces go there too; something that
// must line up with the 3D scene hangs from the canvas centre instead.
#include "content/SceneKit.h"
#include "game/GameManager.h"
#include "platform/UI.h"

namespace tints::content {

namespace {

constexpr Vec2 kTop{0.5f, 1};
constexpr Color kInk{0.14f, 0.11f, 0.3f, 1};

GameObject* Ui(GameObject* parent, const std::string& name, Vec2 size, Vec2 anchor, Vec3 offset) {
    GameObject* o = Node(parent, name, offset);
    o->AddComponent<RectUI>(size, anchor);
    return o;
}

Image* Img(GameObject* o, Color c, const char* sprite) { return o->AddComponent<Image>(c, sprite); }

TextLabel* Text(GameObject* o, const std::string& text, float size, Color c, float outline = 0) {
    auto* t = o->AddComponent<TextLabel>(text, size, c);
    t->outline = outline;
    t->outlineColor = Color{kInk.r, kInk.g, kInk.b, 0.6f};
    return t;
}

}  // namespace

void BuildHud(GameManager& gm, const SceneKit&) {
    GameObject* canvasObj = Node(nullptr, "Canvas");
    canvasObj->AddComponent<Canvas>()->referenceResolution = Vec2{1080, 1920};
    canvasObj->AddComponent<RectUI>(Vec2{1080, 1920});
    gm.Canvas = canvasObj;
    GameObject* safe = Node(canvasObj, "Safe");
    safe->AddComponent<RectUI>(RectUI::Fill::SafeArea);

    // Progress: a pill from the current level's badge to the next one's; the marker's
    // local x runs over progressRange (-200 .. 200).
    // Solid, so the road and its obstacles do not show through the bar.
    GameObject* progress = Ui(safe, "Progress", Vec2{600, 120}, kTop, Vec3{0, -190, 0});
    Img(Ui(progress, "Rim", Vec2{436, 42}, {0.5f, 0.5f}, {}), kInk, "pill");
    Img(Ui(progress, "Track", Vec2{420, 26}, {0.5f, 0.5f}, {}), Color::Hex(0xe4def2), "pill");
    GameObject* point = Ui(progress, "progress_point", Vec2{44, 44}, {0.5f, 0.5f}, Vec3{-200, 0, 0});
    Img(point, Color::Hex(0xff3b8d), "circle");
    gm.progress_point = point;
    for (float side : {-1.0f, 1.0f}) {
        GameObject* badge = Ui(progress, side < 0 ? "BadgeC" : "BadgeN", Vec2{96, 96}, {0.5f, 0.5f}, Vec3{side * 250, 0, 0});
        Img(badge, side < 0 ? Color::Hex(0xff3b8d) : Color::White(), "circle");
        GameObject* num = Ui(badge, side < 0 ? "progress_LvlC" : "progress_LvlN", Vec2{96, 96}, {0.5f, 0.5f}, {});
        TextLabel* t = Text(num, side < 0 ? "1" : "2", 52, side < 0 ? Color::White() : kInk);
        if (side < 0)
            gm.progress_LvlC = t;
        else
            gm.progress_LvlN = t;
    }

    // Coins, top right.
    GameObject* coins = Ui(safe, "Coins", Vec2{300, 100}, {1, 1}, Vec3{-170, -80, 0});
    Img(Ui(coins, "CoinIcon", Vec2{78, 78}, {0, 0.5f}, Vec3{40, 0, 0}), Color::Hex(0xffc81e), "coin");
    GameObject* coinsText = Ui(coins, "coins_Text", Vec2{200, 90}, {0, 0.5f}, Vec3{190, 0, 0});
    TextLabel* ct = Text(coinsText, "0", 64, Color::White(), 5);
    ct->align = TextAlign::Left;
    gm.coins_Text = ct;

    // Seconds of the run, top left: a clock on a dark pill, so it reads as time and
    // not as a score, as clearly on a pale sky as the coin counter does.
    GameObject* timer = Ui(safe, "Timer", Vec2{210, 84}, {0, 1}, Vec3{135, -80, 0});
    Img(timer, Color{kInk.r, kInk.g, kInk.b, 0.72f}, "pill");
    GameObject* clock = Ui(timer, "ClockIcon", Vec2{54, 54}, {0.5f, 0.5f}, Vec3{-58, 0, 0});
    Img(clock, Color::White(), "ring");
    Img(Ui(clock, "HandUp", Vec2{6, 20}, {0.5f, 0.5f}, Vec3{0, 9, 0}), Color::White(), "rect");
    Img(Ui(clock, "HandRight", Vec2{16, 6}, {0.5f, 0.5f}, Vec3{7, 0, 0}), Color::White(), "rect");
    GameObject* score = Ui(timer, "ScoreT", Vec2{120, 80}, {0.5f, 0.5f}, Vec3{30, 0, 0});
    gm.ScoreT = Text(score, "0", 50, Color::White(), 4);

    // Final-jump power bar, low in the middle; hidden (alpha 0) until the finish nears.
    GameObject* bar = Ui(safe, "fJump_PowBar", Vec2{760, 150}, {0.5f, 0}, Vec3{0, 330, 0});
    auto* group = bar->AddComponent<UIGroup>();
    group->alpha = 0;
    gm.fJump_PowBar = group;
    Text(Ui(bar, "Label", Vec2{760, 60}, {0.5f, 1}, Vec3{0, -30, 0}), "POWER", 46, Color::White(), 4);
    Img(Ui(bar, "Frame", Vec2{700, 56}, {0.5f, 0}, Vec3{0, 40, 0}), Color{kInk.r, kInk.g, kInk.b, 0.55f}, "pill");
    GameObject* fill = Ui(bar, "fJump_Fill", Vec2{680, 40}, {0.5f, 0}, Vec3{0, 40, 0});
    auto* f = fill->AddComponent<FillImage>(Color::Hex(0x4de86a), FillMethod::Horizontal, "pill");
    f->fillAmount = 0;
    gm.fJump_Fill = f;

    // Intro trails: two ribbons that grow up from the bottom of the screen under the
    // characters while they spread apart.
    for (float side : {-1.0f, 1.0f}) {
        GameObject* trail = Ui(canvasObj, side < 0 ? "IntroTrail_L" : "IntroTrail_R", Vec2{120, 760}, {0.5f, 0},
                               Vec3{side * 170, 380, 0});
        auto* img = trail->AddComponent<FillImage>(Color::White(), FillMethod::Vertical, "pill");
        img->fillAmount = 0;
        if (side < 0)
            gm.IntroTrail_L = img;
        else
            gm.IntroTrail_R = img;
    }
}

}  // namespace tints::content
