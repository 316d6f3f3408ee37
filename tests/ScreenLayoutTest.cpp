// Filling the phone's screen: the canvas laid out on a screen of any shape, the
// camera's view at each aspect, the anchors of the game's own HUD and screens (every
// text and button inside the safe area) and buttons pressed where they are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/FingerScript.h"
#include "content/DefaultScene.h"
#include "game/GameManager.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/Screen.h"
#include "platform/UI.h"
#include "screens/UI_Objs.h"
#include "support/GameFixture.h"

namespace {

using namespace tints;

constexpr Vec2 kReference{1080, 1920};

struct Shape {
    const char* name;
    int w, h;
    ScreenInsets insets;
};

// The phone and desktop shapes the game is shown on, with and without a notch.
const Shape kShapes[] = {
    {"540x960", 540, 960, {}},
    {"540x960 notch", 540, 960, {60, 40, 0, 0}},
    {"390x844", 390, 844, {}},
    {"390x844 notch", 390, 844, {47, 34, 0, 0}},
    {"1080x2340 notch", 1080, 2340, {110, 60, 0, 0}},
    {"844x390 notch", 844, 390, {0, 21, 47, 47}},
    {"1280x720", 1280, 720, {}},
};

Screen ScreenOf(const Shape& s) {
    Screen screen;
    screen.Set(s.w, s.h, s.insets);
    return screen;
}

void ExpectRect(const UIRect& got, const UIRect& want, const std::string& what) {
    EXPECT_NEAR(got.min.x, want.min.x, 0.05f) << what;
    EXPECT_NEAR(got.min.y, want.min.y, 0.05f) << what;
    EXPECT_NEAR(got.max.x, want.max.x, 0.05f) << what;
    EXPECT_NEAR(got.max.y, want.max.y, 0.05f) << what;
}

bool Inside(const UIRect& r, const UIRect& area) {
    constexpr float kSlack = 0.5f;
    return r.min.x >= area.min.x - kSlack && r.min.y >= area.min.y - kSlack && r.max.x <= area.max.x + kSlack &&
           r.max.y <= area.max.y + kSlack;
}

std::string Str(const UIRect& r) {
    return "(" + std::to_string(r.min.x) + "," + std::to_string(r.min.y) + ")-(" + std::to_string(r.max.x) + "," +
           std::to_string(r.max.y) + ")";
}

// ---------------------------------------------------------------- the layout

TEST(ScreenLayout, TheReferenceStaysWholeAndTheCanvasGrowsAlongTheLongerSide) {
    struct Case {
        Shape shape;
        Vec2 size;
        UIRect safe;
    };
    const float tall = 844 * 1080.0f / 390;        // 390 x 844: 2337.2 units high
    const float phonePpu = 390 / 1080.0f;          // pixels per unit
    const float wide = 1280 * 1920.0f / 720;        // 1280 x 720: 3413.3 units across
    const float sideways = 844 * 1920.0f / 390;     // 844 x 390: 4155.1 units across
    const Case cases[] = {
        {{"reference", 540, 960, {}}, {1080, 1920}, {{0, 0}, {1080, 1920}}},
        {{"reference, notch", 540, 960, {60, 40, 0, 0}}, {1080, 1920}, {{0, 80}, {1080, 1800}}},
        {{"phone", 390, 844, {}}, {1080, tall}, {{0, 0}, {1080, tall}}},
        {{"phone, notch", 390, 844, {47, 34, 0, 0}},
         {1080, tall},
         {{0, 34 / phonePpu}, {1080, tall - 47 / phonePpu}}},
        {{"19.5:9 at 1:1 pixels", 1080, 2340, {110, 60, 0, 0}}, {1080, 2340}, {{0, 60}, {1080, 2230}}},
        // Wider than 9:16: a centred column of the reference width, full height.
        {{"desktop", 1280, 720, {}}, {wide, 1920}, {{(wide - 1080) / 2, 0}, {(wide + 1080) / 2, 1920}}},
        // A side notch far from the column leaves it alone...
        {{"phone on its side", 844, 390, {0, 21, 47, 47}},
         {sideways, 1920},
         {{(sideways - 1080) / 2, 21 * 1920.0f / 390}, {(sideways + 1080) / 2, 1920}}},
        // ...one that reaches into it pushes it in.
        {{"side insets on a portrait screen", 540, 960, {0, 0, 40, 20}}, {1080, 1920}, {{80, 0}, {1040, 1920}}},
    };
    for (const Case& c : cases) {
        const CanvasLayout l = LayoutCanvas(ScreenOf(c.shape), kReference);
        EXPECT_NEAR(l.size.x, c.size.x, 0.05f) << c.shape.name;
        EXPECT_NEAR(l.size.y, c.size.y, 0.05f) << c.shape.name;
        EXPECT_NEAR(l.size.x * l.pixelsPerUnit, static_cast<float>(c.shape.w), 0.01f) << c.shape.name;
        EXPECT_NEAR(l.size.y * l.pixelsPerUnit, static_cast<float>(c.shape.h), 0.01f) << c.shape.name;
        EXPECT_GE(l.safe.Size().x, 0) << c.shape.name;
        ExpectRect(l.safe, c.safe, c.shape.name);
    }
}

TEST(ScreenLayout, BadScreenValuesFallBackToUsableOnes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        int w, h;
        ScreenInsets in;
        int wantW, wantH;
        ScreenInsets want;
    };
    const Case cases[] = {
        {"good", 390, 844, {47, 34, 0, 0}, 390, 844, {47, 34, 0, 0}},
        {"a minimised window", 0, -5, {}, 1, 1, {}},
        {"negative and broken insets", 390, 844, {-10, nan, inf, -inf}, 390, 844, {0, 0, 0, 0}},
        // Insets hiding the whole screen keep a tenth of it, in their proportion.
        {"insets larger than the screen", 400, 1000, {1500, 500, 0, 0}, 400, 1000, {675, 225, 0, 0}},
    };
    for (const Case& c : cases) {
        Screen s;
        s.Set(c.w, c.h, c.in);
        EXPECT_EQ(s.width, c.wantW) << c.name;
        EXPECT_EQ(s.height, c.wantH) << c.name;
        EXPECT_FLOAT_EQ(s.safeArea.top, c.want.top) << c.name;
        EXPECT_FLOAT_EQ(s.safeArea.bottom, c.want.bottom) << c.name;
        EXPECT_FLOAT_EQ(s.safeArea.left, c.want.left) << c.name;
        EXPECT_FLOAT_EQ(s.safeArea.right, c.want.right) << c.name;
        const CanvasLayout l = LayoutCanvas(s, kReference);
        EXPECT_TRUE(std::isfinite(l.size.x) && std::isfinite(l.size.y) && l.safe.Size().y > 0) << c.name;
    }
}

// A small canvas: a backdrop, a band, and under the safe-area holder a top bar, a
// bottom button and a centred panel, as the game's own UI is built.
TEST(ScreenLayout, FillsAndAnchorsFollowTheSafeArea) {
    Engine engine;
    engine.screen.Set(390, 844, {47, 34, 0, 0});
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* dim = GameObject::Create("Dim", canvas);
    dim->AddComponent<RectUI>(RectUI::Fill::Parent);
    GameObject* band = GameObject::Create("Band", canvas);
    band->AddComponent<RectUI>(RectUI::Fill::Width)->size = {500, 600};
    GameObject* safe = GameObject::Create("Safe", canvas);
    safe->AddComponent<RectUI>(RectUI::Fill::SafeArea);
    GameObject* top = GameObject::Create("Top", safe);
    top->AddComponent<RectUI>(Vec2{600, 120}, Vec2{0.5f, 1});
    top->SetLocalPosition({0, -100, 0});
    GameObject* bottom = GameObject::Create("Bottom", safe);
    bottom->AddComponent<RectUI>(Vec2{400, 100}, Vec2{0.5f, 0});
    bottom->SetLocalPosition({0, 200, 0});
    GameObject* panel = GameObject::Create("Panel", safe);
    panel->AddComponent<RectUI>(Vec2{800, 400});
    // A holder deep in the tree still takes the canvas's safe area.
    GameObject* deep = GameObject::Create("Deep", panel);
    deep->AddComponent<RectUI>(RectUI::Fill::SafeArea);

    const CanvasLayout l = canvas->GetComponent<Canvas>()->Layout();
    const UIRect s = l.safe;
    ExpectRect(UI::RectOf(*dim), {{0, 0}, l.size}, "the backdrop reaches the true edges");
    const float mid = l.size.y / 2;
    ExpectRect(UI::RectOf(*band), {{0, mid - 300}, {l.size.x, mid + 300}}, "the band spans the width");
    ExpectRect(UI::RectOf(*safe), s, "the holder is the safe area");
    ExpectRect(UI::RectOf(*top), {{240, s.max.y - 160}, {840, s.max.y - 40}}, "held to the top safe edge");
    ExpectRect(UI::RectOf(*bottom), {{340, s.min.y + 150}, {740, s.min.y + 250}}, "held to the bottom safe edge");
    const float c = s.Center().y;
    ExpectRect(UI::RectOf(*panel), {{140, c - 200}, {940, c + 200}}, "centred in the safe area");
    ExpectRect(UI::RectOf(*deep), s, "a nested holder");
    engine.Clear();
}

// ---------------------------------------------------------------- the camera

TEST(CameraView, TallerScreensKeepTheHorizontalViewWiderOnesTheVertical) {
    Engine engine;
    Camera* cam = GameObject::Create("Cam")->AddComponent<Camera>();
    cam->fieldOfView = 60;
    struct Case {
        const char* name;
        float aspect, wantFov;
    };
    const Case cases[] = {
        {"9:16", 9.0f / 16, 60},   {"9:18", 9.0f / 18, 66.02f}, {"9:19.5", 9.0f / 19.5f, 70.31f},
        {"9:21", 9.0f / 21, 74.31f}, {"16:9", 16.0f / 9, 60},     {"broken", 0, 60},
    };
    const float refHalfWidth = std::tan(30 * kDeg2Rad) * 9.0f / 16;
    for (const Case& c : cases) {
        const float fov = cam->FieldOfViewAt(c.aspect);
        EXPECT_NEAR(fov, c.wantFov, 0.05f) << c.name;
        if (c.aspect > 0 && c.aspect < 9.0f / 16) {
            EXPECT_NEAR(std::tan(fov * kDeg2Rad / 2) * c.aspect, refHalfWidth, 1e-5f) << c.name << ": same width in view";
        }
    }
    engine.Clear();
}

// ---------------------------------------------------------------- the game's own UI

class GameLayout : public ::testing::Test {
protected:
    Engine engine;

    void TearDown() override { engine.Clear(); }

    GameManager& Build() {
        tints::testing::GameFixture::ResetProcessStatics();
        ContentOptions o;
        o.assetsDir = std::string(TINTS_SOURCE_DIR) + "/assets";
        o.forceLevel = 1;
        o.withAds = false;
        o.withAnalytics = false;
        RegisterGameScene(engine, o);
        EXPECT_TRUE(engine.LoadSceneNow(kGameSceneName));
        engine.Frame(1.0f / 30);
        return *GameManager::instance;
    }

    // Every text and button that shows under `root`.
    static void Shown(const GameObject& o, std::vector<const GameObject*>& out) {
        if (!o.ActiveSelf()) return;
        const auto* label = o.GetComponent<TextLabel>();
        if ((label && label->visible && !label->text.empty()) || o.GetComponent<Button>()) out.push_back(&o);
        for (const auto& c : o.Children()) Shown(*c, out);
    }
};

TEST_F(GameLayout, EveryTextAndButtonStaysInsideTheSafeAreaAboveTheBannerOnEveryShape) {
    GameManager& gm = Build();
    // Panel sets as the screens show them (UI_Objs::SetOnOff), each prompt
    // and the offer's skip control switched on as well.
    struct Set {
        const char* name;
        bool bR, bF, uC, uF, uA, uI;
    };
    const Set sets[] = {{"intro", 0, 0, 0, 0, 0, 1}, {"offer", 0, 1, 0, 0, 1, 0},
                        {"failed", 1, 0, 0, 1, 0, 0}, {"completed", 1, 0, 1, 0, 0, 0}};
    gm.GameOver = 2;  // a failed run: the offer keeps its countdown running
    UI_Objs* screen = gm.CloneScreen();
    ASSERT_NE(screen, nullptr);
    GameObject* hud = gm.Canvas->FindChild("Safe");
    ASSERT_NE(hud, nullptr) << "the HUD hangs under the safe-area holder";
    hud->SetActive(true);
    gm.fJump_PowBar->alpha = 1;
    for (const Shape& shape : kShapes) {
        engine.screen.Set(shape.w, shape.h, shape.insets);
        UIRect safe = gm.Canvas->GetComponent<Canvas>()->Layout().safe;
        // The house banner, a 320 x 50 strip across the column, sits on the bottom safe edge.
        safe.min.y += safe.Size().x * 50 / 320;
        for (const Set& set : sets) {
            screen->SetOnOff(set.bR, set.bF, set.uC, set.uF, set.uA, set.uI);
            for (const auto& prompt : screen->uIntro->Children()) prompt->SetActive(true);
            screen->uAd->FindChild("Btn_Skip")->SetActive(true);
            std::vector<const GameObject*> shown;
            Shown(*gm.Canvas, shown);
            ASSERT_GT(shown.size(), 6u);
            for (const GameObject* o : shown) {
                const UIRect r = UI::RectOf(*o);
                EXPECT_TRUE(Inside(r, safe)) << shape.name << ", " << set.name << ": " << o->Name() << " at " << Str(r)
                                             << " outside " << Str(safe);
            }
        }
    }
}

TEST_F(GameLayout, AButtonIsPressedWhereItIsDrawnOnEveryShape) {
    GameManager& gm = Build();
    // No frame runs: the screens stay exactly as set, whatever the taps would start.
    gm.GameOver = 2;  // a failed run, so the offer stays up
    UI_Objs* screen = gm.CloneScreen();
    ASSERT_NE(screen, nullptr);
    struct Press {
        const char* button;
        bool uC, uA;
    };
    const Press presses[] = {{"Btn_Next", true, false}, {"Btn_Watch", false, true}, {"Btn_Skip", false, true}};
    for (const Shape& shape : kShapes) {
        engine.screen.Set(shape.w, shape.h, shape.insets);
        const Vec2 size = gm.Canvas->GetComponent<Canvas>()->Layout().size;
        for (const Press& p : presses) {
            screen->SetOnOff(false, false, p.uC, false, p.uA, false);
            GameObject* panel = p.uC ? screen->uComplete.Get() : screen->uAd.Get();
            ASSERT_NE(panel, nullptr);
            GameObject* obj = panel->FindChild(p.button);
            ASSERT_NE(obj, nullptr) << p.button;
            obj->SetActive(true);
            Button* button = obj->GetComponent<Button>();
            button->onClick = nullptr;  // only the press is looked at here
            const UIRect r = UI::RectOf(*obj);
            const std::string what = std::string(shape.name) + ", " + p.button;
            // The drawn rectangle as a point of the whole screen (0..1), as a tap gives it.
            const Vec2 centre{r.Center().x / size.x, r.Center().y / size.y};
            const int before = button->clickCount;
            TapAt(engine, centre);
            EXPECT_EQ(button->clickCount, before + 1) << what << ": a tap on its middle";
            for (Vec2 corner : {Vec2{r.min.x + 2, r.min.y + 2}, Vec2{r.max.x - 2, r.max.y - 2}})
                EXPECT_EQ(UI::ButtonAt({corner.x / size.x, corner.y / size.y}), button) << what << ": inside its corner";
            for (Vec2 off : {Vec2{r.Center().x, r.max.y + 4}, Vec2{r.Center().x, r.min.y - 4}, Vec2{r.max.x + 4, r.Center().y}})
                EXPECT_NE(UI::ButtonAt({off.x / size.x, off.y / size.y}), button) << what << ": just outside it";
        }
    }
}

}  // namespace
