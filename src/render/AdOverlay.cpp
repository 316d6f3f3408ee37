#include "render/AdOverlay.h"

#include <cmath>
#include <cstdio>

#include "render/UIRenderer.h"

namespace tints::render {
namespace {

constexpr Color kPink = Color::Hex(0xff3b6b), kBlue = Color::Hex(0x3bc4ff), kYellow = Color::Hex(0xffd93b);
constexpr Color kInk = Color::Hex(0x23263a), kWhite = Color::White();

UIRect Box(float x, float y, float w, float h) { return {{x, y}, {x + w, y + h}}; }
UIRect Centered(Vec2 c, float w, float h) { return Box(c.x - w * 0.5f, c.y - h * 0.5f, w, h); }

void Banner(UIRenderer& ui, const CanvasLayout& canvas, bool top) {
    // A 320 x 50 strip across a phone's width, on the safe edge; its backing runs on
    // to the screen's edge.
    const UIRect& safe = canvas.safe;
    const float w = safe.Size().x, x = safe.min.x;
    const float h = w * 50.0f / 320.0f;
    const float y = top ? safe.max.y - h : safe.min.y;
    const Color back = Color::Hex(0x1b1e2e, 0.96f);
    ui.AddSprite("rect", top ? Box(x, y, w, canvas.size.y - y) : Box(x, 0, w, y + h), back);
    ui.AddSprite("round", Box(x + 24, y + (h - 120) * 0.5f, 120, 120), kPink);
    ui.AddSprite("star", Centered({x + 84, y + h * 0.5f}, 78, 78), kYellow);
    ui.AddText("Tints", Box(x + 172, y + h * 0.5f, 560, h * 0.45f), 46, kWhite, TextAlign::Left);
    ui.AddText("Paint the whole road!", Box(x + 172, y + 10, 560, h * 0.45f), 30, Color::Hex(0xb8bccf),
               TextAlign::Left);
    ui.AddSprite("pill", Box(x + w - 230, y + (h - 86) * 0.5f, 200, 86), Color::Hex(0x3bc46b));
    ui.AddText("PLAY", Box(x + w - 230, y + (h - 86) * 0.5f, 200, 86), 38, kWhite);
    ui.AddSprite("rect", Box(x, y + h - 34, 58, 34), kYellow);
    ui.AddText("Ad", Box(x, y + h - 34, 58, 34), 24, kInk);
}

void CloseControl(UIRenderer& ui, const CanvasLayout& canvas, const AdSdk::HouseOverlay& ad) {
    UIRect r = AdCloseRect(canvas);
    if (ad.kind == AdSdk::HouseOverlay::Kind::Interstitial && !ad.closeAllowed) {
        // The wait: a ring that empties, with the seconds left inside.
        ui.AddSprite("circle", r, Color{0, 0, 0, 0.45f});
        float left = ad.length > 0 ? Clamp01(ad.countdown / ad.length) : 0;
        ui.AddFill("ring", r, kWhite, FillMethod::Radial360, left, true);
        char s[8];
        std::snprintf(s, sizeof s, "%d", static_cast<int>(std::ceil(ad.countdown)));
        ui.AddText(s, r, 52, kWhite);
        return;
    }
    float a = ad.kind == AdSdk::HouseOverlay::Kind::Rewarded && !ad.rewardEarned ? 0.55f : 1.0f;
    ui.AddSprite("circle", r, Color{0, 0, 0, 0.55f * a});
    ui.AddSprite("cross", Centered(r.Center(), r.Size().x * 0.5f, r.Size().y * 0.5f), Color{1, 1, 1, a});
}

void Interstitial(UIRenderer& ui, const CanvasLayout& canvas, const AdSdk::HouseOverlay& ad, float clock) {
    ui.AddSprite("rect", Box(0, 0, canvas.size.x, canvas.size.y), Color{0.04f, 0.05f, 0.09f, 0.82f});
    Vec2 c = canvas.safe.Center();
    UIRect card = Centered(c, 900, 1320);
    ui.AddSprite("round", card, kWhite);
    // The artwork: the three paint colours swinging over a dark panel.
    UIRect art = Box(card.min.x + 40, card.max.y - 760, 820, 720);
    ui.AddSprite("round", art, Color::Hex(0x2b2f4a));
    const Color colors[3] = {kPink, kBlue, kYellow};
    for (int i = 0; i < 3; ++i) {
        float phase = clock * 1.6f + static_cast<float>(i) * 2.1f;
        Vec2 p{art.Center().x + std::sin(phase) * 250, art.min.y + 170 + static_cast<float>(i) * 190};
        ui.AddSprite("glow", Centered(p, 300, 300), Color{colors[i].r, colors[i].g, colors[i].b, 0.35f});
        ui.AddSprite("circle", Centered(p, 140, 140), colors[i]);
    }
    ui.AddText(ad.headline, Box(card.min.x + 60, card.min.y + 330, 780, 220), 62, kInk);
    UIRect cta = Centered({c.x, card.min.y + 170}, 600, 140);
    ui.AddSprite("pill", cta, kPink);
    ui.AddText("PLAY NOW", cta, 56, kWhite);
    ui.AddSprite("round", Box(art.min.x + 24, art.max.y - 24 - 44, 80, 44), kYellow);
    ui.AddText("Ad", Box(art.min.x + 24, art.max.y - 24 - 44, 80, 44), 28, kInk);
    CloseControl(ui, canvas, ad);
}

void Rewarded(UIRenderer& ui, const CanvasLayout& layout, const AdSdk::HouseOverlay& ad, float clock) {
    ui.AddSprite("rect", Box(0, 0, layout.size.x, layout.size.y), Color::Hex(0x06070c));
    // Laid out in the safe area, measured from its corner.
    const Vec2 o = layout.safe.min;
    const Vec2 canvas = layout.safe.Size();
    // The "video": a road seen from behind with two balls weaving their paint.
    UIRect screen = Centered({o.x + canvas.x * 0.5f, o.y + canvas.y * 0.5f + 60}, canvas.x, 1160);
    ui.AddSprite("gradient", screen, Color::Hex(0x6c5ce7));
    UIRect road = Centered({screen.Center().x, screen.Center().y - 80}, 420, 1000);
    ui.AddSprite("rect", road, Color::Hex(0xf1f2f6));
    const float t = ad.elapsed;
    for (int k = 0; k < 14; ++k) {
        float y = road.min.y + 60 + static_cast<float>(k) * 64;
        float phase = t * 3.0f - static_cast<float>(k) * 0.35f;
        float fade = 1.0f - static_cast<float>(k) / 14.0f;
        ui.AddSprite("circle", Centered({road.Center().x + std::sin(phase) * 130, y}, 58, 58),
                     Color{kPink.r, kPink.g, kPink.b, fade});
        ui.AddSprite("circle", Centered({road.Center().x - std::sin(phase) * 130, y}, 58, 58),
                     Color{kBlue.r, kBlue.g, kBlue.b, fade});
    }
    ui.AddSprite("glow", Centered({road.Center().x, road.max.y}, 700, 300), Color{1, 1, 1, 0.25f + 0.1f * std::sin(clock * 4)});

    ui.AddText(ad.headline, Box(o.x + 60, o.y + canvas.y - 260, canvas.x - 120, 120), 52, kWhite);
    UIRect bar = Box(o.x + 90, o.y + 170, canvas.x - 180, 30);
    ui.AddSprite("pill", bar, Color{1, 1, 1, 0.18f});
    ui.AddFill("pill", bar, kYellow, FillMethod::Horizontal, ad.progress, true);
    char s[48];
    if (ad.rewardEarned)
        std::snprintf(s, sizeof s, "Reward earned!");
    else
        std::snprintf(s, sizeof s, "Reward in %d s", static_cast<int>(std::ceil(ad.countdown)));
    ui.AddText(s, Box(o.x + 90, o.y + 220, canvas.x - 180, 80), 44, ad.rewardEarned ? kYellow : kWhite);
    ui.AddSprite("rect", Box(o.x + 40, o.y + canvas.y - 110, 76, 40), kYellow);
    ui.AddText("Ad", Box(o.x + 40, o.y + canvas.y - 110, 76, 40), 28, kInk);
    CloseControl(ui, layout, ad);
}

}  // namespace

UIRect AdCloseRect(const CanvasLayout& canvas) {
    return Box(canvas.safe.max.x - 40 - 130, canvas.safe.max.y - 40 - 130, 130, 130);
}

void DrawAdOverlay(UIRenderer& ui, const CanvasLayout& canvas, const AdSdk::HouseOverlay& ad, float clock) {
    if (ad.bannerTop.visible) Banner(ui, canvas, true);
    if (ad.bannerBottom.visible) Banner(ui, canvas, false);
    if (ad.kind == AdSdk::HouseOverlay::Kind::Interstitial) Interstitial(ui, canvas, ad, clock);
    if (ad.kind == AdSdk::HouseOverlay::Kind::Rewarded) Rewarded(ui, canvas, ad, clock);
}

}  // namespace tints::render
