/*
 * Draws house ads over the game: banner strips at the top and bottom, and a full-screen
 * interstitial or rewarded ad. DrawAdOverlay() reads the ad state it is given and picks the
 * pieces; the full-screen ones share Artwork() and CloseControl(). Nothing is kept between frames:
 * all motion is computed from the clock passed in, and countdowns and progress come from the ad
 * state. Positions are in canvas units with y growing upwards, so max.y is the top edge of a
 * rectangle.
 */
#include "render/AdOverlay.h"

#include <cmath>
#include <cstdio>

#include "render/UIRenderer.h"

namespace tints::render {
namespace {

constexpr Color kPink = Color::Hex(0xff3b6b), kYellow = Color::Hex(0xffd93b);
constexpr Color kInk = Color::Hex(0x23263a), kWhite = Color::White();

// Takes a corner and a size, while UIRect stores two corners. The corner is the lower left one, as
// y grows upwards.
UIRect Box(float x, float y, float w, float h) { return {{x, y}, {x + w, y + h}}; }
UIRect Centered(Vec2 c, float w, float h) { return Box(c.x - w * 0.5f, c.y - h * 0.5f, w, h); }

Color Rgb(uint32_t hex) { return Color::Hex(hex); }

// The game's icon: its colour with a sign of its artwork.
void Icon(UIRenderer& ui, UIRect r, const AdSdk::HouseCreative& g) {
    ui.AddSprite("round", r, Rgb(g.primary));
    const Vec2 c = r.Center();
    const float s = r.Size().x;
    switch (g.art) {
        case AdSdk::HouseCreative::Art::Stack:
            // Three bars from the bottom up, each narrower than the last: 0.62, 0.50 and 0.38 of
            // the icon's width. The middle one takes the accent colour.
            for (int i = 0; i < 3; ++i)
                ui.AddSprite("rounded", Centered({c.x, c.y - s * 0.22f + static_cast<float>(i) * s * 0.22f},
                                                 s * (0.62f - 0.12f * static_cast<float>(i)), s * 0.17f),
                             i == 1 ? Rgb(g.accent) : kWhite);
            break;
        case AdSdk::HouseCreative::Art::Orbit:
            ui.AddSprite("ring", Centered(c, s * 0.7f, s * 0.7f), kWhite);
            ui.AddSprite("circle", Centered(c, s * 0.28f, s * 0.28f), Rgb(g.accent));
            // The offset of 0.25 on both axes is about 0.354 from the centre, which puts the small
            // dot on the ring of radius 0.35.
            ui.AddSprite("circle", Centered({c.x + s * 0.25f, c.y + s * 0.25f}, s * 0.16f, s * 0.16f), kWhite);
            break;
        case AdSdk::HouseCreative::Art::Bubbles:
            ui.AddSprite("circle", Centered({c.x - s * 0.12f, c.y - s * 0.08f}, s * 0.42f, s * 0.42f), kWhite);
            ui.AddSprite("circle", Centered({c.x + s * 0.18f, c.y + s * 0.16f}, s * 0.26f, s * 0.26f), Rgb(g.accent));
            break;
        case AdSdk::HouseCreative::Art::Lanes:
            for (int i = -1; i <= 1; ++i)
                ui.AddSprite("rect", Centered({c.x + static_cast<float>(i) * s * 0.22f, c.y}, s * 0.08f, s * 0.62f),
                             kWhite);
            ui.AddSprite("triangle", Centered({c.x, c.y}, s * 0.3f, s * 0.3f), Rgb(g.accent));
            break;
    }
}

// The game's artwork, moving with the clock: what the card and the "video" show.
void Artwork(UIRenderer& ui, UIRect art, const AdSdk::HouseCreative& g, float clock) {
    ui.AddSprite("gradient", art, Rgb(g.primary));
    const Vec2 c = art.Center();
    const Vec2 size = art.Size();
    const Color a = Rgb(g.accent);
    switch (g.art) {
        case AdSdk::HouseCreative::Art::Stack:
            // A tower of slabs swaying as it grows, a hopper on top.
            for (int i = 0; i < 7; ++i) {
                const float k = static_cast<float>(i);
                // The swing grows with height: slab 0 stands still and slab 6 moves up to 28 units
                // each way. The k * 0.7 phase makes each slab lag or lead its neighbour, so the
                // tower bends instead of sliding as one piece.
                const float sway = std::sin(clock * 1.8f + k * 0.7f) * 28 * k / 6;
                ui.AddSprite("rounded", Centered({c.x + sway, art.min.y + 80 + k * 82}, size.x * (0.7f - 0.06f * k), 62),
                             i % 2 ? a : kWhite);
            }
            // fabs turns the sine into bounces: the centre goes from 680 up to 740 above the art's
            // bottom edge. The top slab ends at 603 (80 + 6 * 82 + 31), so the ball, 45 in radius,
            // stays clear of it.
            ui.AddSprite("circle",
                         Centered({c.x, art.min.y + 680 + std::fabs(std::sin(clock * 3)) * 60}, 90, 90), Rgb(0xffd93b));
            break;
        case AdSdk::HouseCreative::Art::Orbit:
            // Planets in rings, a ship sweeping round them.
            for (int i = 0; i < 3; ++i) {
                // Radii 140, 240 and 340. The loop below must use the same formula, or the planets
                // leave their rings.
                const float r = 140 + static_cast<float>(i) * 100;
                ui.AddSprite("ring", Centered(c, r * 2, r * 2), Color{1, 1, 1, 0.35f});
            }
            ui.AddSprite("glow", Centered(c, 360, 360), Color{a.r, a.g, a.b, 0.5f});
            ui.AddSprite("circle", Centered(c, 170, 170), a);
            for (int i = 0; i < 3; ++i) {
                const float r = 140 + static_cast<float>(i) * 100;
                // Outer planets turn more slowly (1.4, 1.1 and 0.8 radians per unit of clock), and
                // each starts 2 radians after the one inside it so they don't line up.
                const float p = clock * (1.4f - 0.3f * static_cast<float>(i)) + static_cast<float>(i) * 2.0f;
                ui.AddSprite("circle", Centered({c.x + std::cos(p) * r, c.y + std::sin(p) * r}, 60, 60), kWhite);
            }
            break;
        case AdSdk::HouseCreative::Art::Bubbles:
            // Bubbles rising through the bay.
            for (int i = 0; i < 9; ++i) {
                const float k = static_cast<float>(i);
                // The wrap keeps each centre between 60 above the bottom edge and 60 below the top
                // one, then starts it again at the bottom. The multiples of k here and below
                // scatter start height, size (70 to 149) and column without random numbers, so a
                // bubble keeps its size and column from frame to frame.
                const float rise = std::fmod(clock * 90 + k * 113, size.y - 120);
                const float d = 70 + std::fmod(k * 37, 90);
                ui.AddSprite("circle", Centered({art.min.x + 80 + std::fmod(k * 173, size.x - 160), art.min.y + 60 + rise}, d, d),
                             i % 3 ? Color{1, 1, 1, 0.85f} : a);
            }
            break;
        case AdSdk::HouseCreative::Art::Lanes:
            // Three lanes running away, a glider switching between them.
            for (int i = -1; i <= 1; ++i)
                ui.AddSprite("rect", Centered({c.x + static_cast<float>(i) * 220, c.y}, 150, size.y - 60),
                             Color{1, 1, 1, 0.22f});
            for (int k = 0; k < 6; ++k) {
                // Six marks 120 apart cover 720, the height of the interstitial's art, so there
                // the wrap leaves even gaps. The x offsets of 110 lie halfway between lane
                // centres, which are 220 apart.
                const float y = art.min.y + std::fmod(clock * 260 + static_cast<float>(k) * 120, size.y);
                ui.AddSprite("rect", Centered({c.x - 110, y}, 10, 50), Color{1, 1, 1, 0.6f});
                ui.AddSprite("rect", Centered({c.x + 110, y}, 10, 50), Color{1, 1, 1, 0.6f});
            }
            // The sine reaches 220 each way, the centres of the outer lanes.
            ui.AddSprite("triangle", Centered({c.x + std::sin(clock * 1.7f) * 220, art.min.y + 170}, 130, 150), a);
            break;
    }
}

void Banner(UIRenderer& ui, const CanvasLayout& canvas, bool top, const AdSdk::HouseCreative& g) {
    // A 320 x 50 strip across a phone's width, on the safe edge; its backing runs on
    // to the screen's edge.
    const UIRect& safe = canvas.safe;
    const float w = safe.Size().x, x = safe.min.x;
    // The height follows the safe width: 1080 wide gives 168.75.
    const float h = w * 50.0f / 320.0f;
    const float y = top ? safe.max.y - h : safe.min.y;
    const Color back = Color::Hex(0x1b1e2e, 0.96f);
    // Only the backing leaves the safe area: the top one runs from y up to the canvas height, the
    // bottom one from 0 up to the strip's upper edge. The rest stays inside the strip.
    ui.AddSprite("rect", top ? Box(x, y, w, canvas.size.y - y) : Box(x, 0, w, y + h), back);
    Icon(ui, Box(x + 24, y + (h - 120) * 0.5f, 120, 120), g);
    ui.AddText(g.name, Box(x + 172, y + h * 0.5f, 560, h * 0.45f), 46, kWhite, TextAlign::Left);
    ui.AddText(g.tagline, Box(x + 172, y + 10, 560, h * 0.45f), 30, Color::Hex(0xb8bccf), TextAlign::Left);
    ui.AddSprite("pill", Box(x + w - 230, y + (h - 86) * 0.5f, 200, 86), Rgb(g.primary));
    ui.AddText("PLAY", Box(x + w - 230, y + (h - 86) * 0.5f, 200, 86), 38, kWhite);
    ui.AddSprite("rect", Box(x, y + h - 34, 58, 34), kYellow);
    ui.AddText("Ad", Box(x, y + h - 34, 58, 34), 24, kInk);
}

void CloseControl(UIRenderer& ui, const CanvasLayout& canvas, const AdSdk::HouseOverlay& ad) {
    UIRect r = AdCloseRect(canvas);
    // While an interstitial can't be closed yet, the countdown takes the place of the cross, and
    // the early return keeps the two from being drawn together.
    if (ad.kind == AdSdk::HouseOverlay::Kind::Interstitial && !ad.closeAllowed) {
        // The wait: a ring that empties, with the seconds left inside.
        ui.AddSprite("circle", r, Color{0, 0, 0, 0.45f});
        // A length of zero gives an empty ring instead of a division by zero. With 2 left of 5 the
        // ring is 0.4 full.
        float left = ad.length > 0 ? Clamp01(ad.countdown / ad.length) : 0;
        ui.AddFill("ring", r, kWhite, FillMethod::Radial360, left, true);
        char s[8];
        // Rounded up, so 2.1 shows as 3 and 0 appears only once the wait is over.
        std::snprintf(s, sizeof s, "%d", static_cast<int>(std::ceil(ad.countdown)));
        ui.AddText(s, r, 52, kWhite);
        return;
    }
    // A rewarded ad shows its cross from the start, but faded until the reward is earned.
    float a = ad.kind == AdSdk::HouseOverlay::Kind::Rewarded && !ad.rewardEarned ? 0.55f : 1.0f;
    ui.AddSprite("circle", r, Color{0, 0, 0, 0.55f * a});
    ui.AddSprite("cross", Centered(r.Center(), r.Size().x * 0.5f, r.Size().y * 0.5f), Color{1, 1, 1, a});
}

void Interstitial(UIRenderer& ui, const CanvasLayout& canvas, const AdSdk::HouseOverlay& ad, float clock) {
    ui.AddSprite("rect", Box(0, 0, canvas.size.x, canvas.size.y), Color{0.04f, 0.05f, 0.09f, 0.82f});
    Vec2 c = canvas.safe.Center();
    // The card's blocks are placed from its lower edge and don't overlap: button 100 to 240,
    // headline 300 to 440, name 440 to 550, art 560 to 1280. Changing one height means checking
    // its neighbours.
    UIRect card = Centered(c, 900, 1320);
    ui.AddSprite("round", card, kWhite);
    UIRect art = Box(card.min.x + 40, card.max.y - 760, 820, 720);
    // The creative may be null. The artwork, icon and name are then left out, while the headline,
    // the button (in pink), the "Ad" mark and the close control are still drawn.
    if (ad.creative) {
        Artwork(ui, art, *ad.creative, clock);
        Icon(ui, Box(art.max.x - 24 - 120, art.max.y - 24 - 120, 120, 120), *ad.creative);
        ui.AddText(ad.creative->name, Box(card.min.x + 60, card.min.y + 440, 780, 110), 72, kInk);
    }
    ui.AddText(ad.headline, Box(card.min.x + 60, card.min.y + 300, 780, 140), 50, Color::Hex(0x5a5f7a));
    UIRect cta = Centered({c.x, card.min.y + 170}, 600, 140);
    ui.AddSprite("pill", cta, ad.creative ? Rgb(ad.creative->primary) : kPink);
    ui.AddText("PLAY NOW", cta, 56, kWhite);
    ui.AddSprite("round", Box(art.min.x + 24, art.max.y - 24 - 44, 80, 44), kYellow);
    ui.AddText("Ad", Box(art.min.x + 24, art.max.y - 24 - 44, 80, 44), 28, kInk);
    CloseControl(ui, canvas, ad);
}

void Rewarded(UIRenderer& ui, const CanvasLayout& layout, const AdSdk::HouseOverlay& ad, float clock) {
    ui.AddSprite("rect", Box(0, 0, layout.size.x, layout.size.y), Color::Hex(0x06070c));
    // Laid out in the safe area, measured from its corner.
    const Vec2 o = layout.safe.min;
    // From here on "canvas" is the safe area's size, not the whole layout, so each position needs
    // the corner o added.
    const Vec2 canvas = layout.safe.Size();
    // The "video": another game of the house in play, its name across the top of it.
    UIRect screen = Centered({o.x + canvas.x * 0.5f, o.y + canvas.y * 0.5f + 60}, canvas.x, 1160);
    if (ad.creative) {
        Artwork(ui, screen, *ad.creative, clock);
        ui.AddText(ad.creative->name, Box(screen.min.x + 40, screen.max.y - 130, screen.Size().x - 80, 100), 64, kWhite,
                   TextAlign::Center, 5, Color{0, 0, 0, 0.5f});
    }
    ui.AddText(ad.headline, Box(o.x + 60, o.y + canvas.y - 260, canvas.x - 120, 120), 52, kWhite);
    UIRect bar = Box(o.x + 90, o.y + 170, canvas.x - 180, 30);
    ui.AddSprite("pill", bar, Color{1, 1, 1, 0.18f});
    // The fill uses the bar's own rectangle, so it grows over the faint track by ad.progress.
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
    // A 130 square, 40 in from the safe area's top right corner. With that corner at (1080, 1920)
    // it spans 910 to 1040 across and 1750 to 1880 up. CloseControl() draws in this same
    // rectangle.
    return Box(canvas.safe.max.x - 40 - 130, canvas.safe.max.y - 40 - 130, 130, 130);
}

void DrawAdOverlay(UIRenderer& ui, const CanvasLayout& canvas, const AdSdk::HouseOverlay& ad, float clock) {
    // Banner() takes the creative by reference, so a visible slot with no creative has to be
    // skipped here.
    if (ad.bannerTop.visible && ad.bannerTop.creative) Banner(ui, canvas, true, *ad.bannerTop.creative);
    if (ad.bannerBottom.visible && ad.bannerBottom.creative) Banner(ui, canvas, false, *ad.bannerBottom.creative);
    // Full-screen ads are added after the banners, which are not held back while one is showing.
    // The kind has a single value, so at most one of these two runs.
    if (ad.kind == AdSdk::HouseOverlay::Kind::Interstitial) Interstitial(ui, canvas, ad, clock);
    if (ad.kind == AdSdk::HouseOverlay::Kind::Rewarded) Rewarded(ui, canvas, ad, clock);
}

}  // namespace tints::render
