// Materials and colour palettes of the default scene.
//
// The look: a pale, sunny track floating in a bright sky, characters and paint in
// saturated candy colours, dark indigo obstacles that read at a glance, gold coins.
// Each level takes one colour set (sky, track, fog) by its number; the character pairs
// cycle through complementary colours that stay readable on every track colour.
#include <iterator>

#include "content/SceneKit.h"
#include "game/GameManager.h"

namespace tints::content {

namespace {

MaterialRef Mat(const std::string& name, Color c, float gloss = 0.3f, Color emission = Color::Black()) {
    MaterialRef m = Material::Make(name, c);
    m->SetFloat("_Glossiness", gloss);
    m->SetColor("_EmissionColor", emission);
    return m;
}

// A colour with a soft glow of itself: used for paint and character colours so they
// stay vivid in shade.
MaterialRef Glowing(const std::string& name, uint32_t hex, float glow = 0.35f) {
    const Color c = Color::Hex(hex);
    return Mat(name, c, 0.6f, Color{c.r * glow, c.g * glow, c.b * glow, 1});
}

MaterialRef Transparent(const std::string& name, Color c, int queue = 3000) {
    MaterialRef m = Mat(name, c, 0);
    m->renderQueue = queue;
    return m;
}

// Character colour pairs: entry i of the first list goes with entry i of the second.
// The cycle visits entries 0 .. n-2 (a level's first colour is entry 1), never the last
// one, which only closes the list.
struct Pair {
    uint32_t a, b;
};
constexpr Pair kPairs[] = {
    {0x7dff3a, 0xff2ed1},  // lime / magenta
    {0xff3b8d, 0x1fd2ff},  // hot pink / sky cyan: the first colours of every level
    {0xff8a00, 0x7b4dff},  // tangerine / violet
    {0xffd200, 0x2f7bff},  // sun yellow / royal blue
    {0xff4d4d, 0x00e5b0},  // coral red / mint
    {0xb44dff, 0xffe14d},  // purple / lemon
    {0xff3b8d, 0x1fd2ff},  // closes the list; never chosen
};
constexpr uint32_t kRainbow[] = {0xff3b5c, 0xff8a1f, 0xffd21f, 0x6fe83a, 0x1fd2c8,
                                 0x2f8bff, 0x8a4dff, 0xff3bc8};

// Per-level colour sets: sky (camera background), track colour, height fog below.
struct ColourSet {
    uint32_t sky, track, fog;
};
constexpr ColourSet kSets[] = {
    {0x8ed8ff, 0xeaf5ff, 0x5aaee8},  // morning blue
    {0xffc3a0, 0xfff0e4, 0xf08a62},  // peach
    {0x9ef0d2, 0xe8fcf3, 0x45c49c},  // mint
    {0xc6b4ff, 0xf1ebff, 0x8c76ea},  // lavender
    {0xffb0cf, 0xffecf4, 0xe8769f},  // candy pink
    {0xffe58a, 0xfff8e0, 0xe8b530},  // lemon
};

}  // namespace

void BuildMaterials(SceneKit& kit) {
    SceneMaterials& m = kit.mat;

    // Characters: the game recolours these four every crossing; they start pearl white.
    m.char1Trail = Mat("Char1Mat", Color::Hex(0xffffff, 0.85f), 0);
    m.char2Trail = Mat("Char2Mat", Color::Hex(0xffffff, 0.85f), 0);
    m.char1Body = Mat("Char1bMat", Color::White(), 0);
    m.char2Body = Mat("Char2bMat", Color::White(), 0);
    // A soft round shadow under each ball seats it on the road.
    m.char1Body->SetFloat("_BlobShadow", 1.0f);
    m.char2Body->SetFloat("_BlobShadow", 1.0f);
    m.startBody = Mat("startMat", Color::Hex(0xe6e0ff), 0, Color::Hex(0x302a48));
    m.startTrail = Mat("startMat_Trail", Color::Hex(0xffffff, 0.85f), 0, Color::Hex(0x444444));

    // Track. EnvirMat is recoloured per level (main colour, emission, fog).
    m.envir = Mat("EnvirMat", Color::Hex(kSets[0].track), 0.1f, Color::Hex(kSets[0].track));
    m.envir->SetColor("_HeightFogColor", Color::Hex(kSets[0].fog));
    m.envir->SetFloat("_HeightFogStart", -4);
    m.envir->SetFloat("_HeightFogEnd", -70);
    m.envirReward = Mat("EnvirMat_rew", Color::Hex(kSets[0].track), 0.2f, Color::Hex(0x202020));
    m.envirReward->SetColor("_HeightFogColor", Color::Hex(kSets[0].fog));
    m.rewardStripe = Mat("RewardStripe", Color::Hex(0xffcf3a), 0.4f, Color::Hex(0x201400));
    m.edge = Mat("RoadEdge", Color::Hex(0xc5cbe0), 0.2f);
    m.obstacle = Mat("Obstacle", Color::Hex(0x34307a), 0.75f, Color::Hex(0x0c0a24));
    m.obstacleMoving = Mat("ObstacleMoving", Color::Hex(0xff4f5e), 0.75f, Color::Hex(0x3a0810));
    m.obstacleTop = Mat("ObstacleTop", Color::Hex(0xffffff), 0.5f, Color::Hex(0x6a6a8a));
    m.pad = Glowing("TrampolinePad", 0x2fe0c6, 0.45f);
    m.padRim = Mat("TrampolineRim", Color::Hex(0x263046), 0.6f);
    m.ramp = Mat("Ramp", Color::Hex(0xffb23a), 0.5f, Color::Hex(0x4a2a00));
    m.finishDark = Mat("FinishDark", Color::Hex(0x20203a), 0.3f);
    m.finishLight = Mat("FinishLight", Color::Hex(0xffffff), 0.3f, Color::Hex(0x707070));
    m.finishPole = Glowing("FinishPole", 0xff3b8d, 0.4f);
    m.bridgeWood = Mat("BridgeWood", Color::Hex(0xc98a52), 0.2f, Color::Hex(0x2a1406));
    m.bridgeRope = Mat("BridgeRope", Color::Hex(0xf1e2c4), 0.1f);
    m.archDef = Mat("Arch_Def", Color::Hex(0xffffff), 0.7f, Color::Hex(0x505070));
    m.archPass = Glowing("Arch_Pass", 0xffd200, 0.8f);
    m.archGlow = Transparent("ArchGlow", Color::Hex(0xfff3a0, 0.0f), 3010);
    m.coin = Mat("Coin", Color::Hex(0xffc81e), 0.9f, Color::Hex(0x6a4200));
    m.coinRim = Mat("CoinRim", Color::Hex(0xff9f0a), 0.9f, Color::Hex(0x4a2200));

    // Effects and scenery.
    m.splash = Transparent("Splash", Color::Hex(0xffffff, 0.95f), 3002);
    m.landRing = Transparent("LandRing", Color::Hex(0xffffff, 0.8f), 3004);
    const uint32_t confetti[5] = {0xff3b8d, 0x1fd2ff, 0xffd200, 0x7dff3a, 0xb44dff};
    for (int i = 0; i < 5; ++i) m.confetti[i] = Glowing("Confetti" + std::to_string(i), confetti[i], 0.6f);
    m.shard = Mat("Shard", Color::White(), 0.5f);
    m.cloud = Transparent("Cloud", Color::Hex(0xffffff, 0.75f), 3000);
    m.cloud->SetColor("_EmissionColor", Color::Hex(0x9a9a9a));
    m.crystal = Glowing("Crystal", 0xff7ad9, 0.5f);
    m.stencil = Mat("StencilMask", Color::Clear(), 0);

    // Palettes.
    for (size_t i = 0; i < std::size(kPairs); ++i) {
        m.cm1.push_back(Glowing("cm_1_" + std::to_string(i), kPairs[i].a));
        m.cm2.push_back(Glowing("cm_2_" + std::to_string(i), kPairs[i].b));
    }
    for (size_t i = 0; i < std::size(kRainbow); ++i)
        m.rainbow.push_back(Glowing("cm_Rainbow_" + std::to_string(i), kRainbow[i]));
    for (size_t i = 0; i < std::size(kSets); ++i) {
        MaterialRef bg = Mat("bg_Colors_" + std::to_string(i), Color::Hex(kSets[i].sky), 0);
        bg->SetColor("_Tint", Color::Hex(kSets[i].sky));
        m.bgColors.push_back(bg);
        MaterialRef env = Mat("envir_Colors_" + std::to_string(i), Color::Hex(kSets[i].track), 0);
        env->SetColor("_HeightFogColor", Color::Hex(kSets[i].fog));
        m.envirColors.push_back(env);
    }
}

void ApplyPalettes(GameManager& gm, const SceneKit& kit) {
    const SceneMaterials& m = kit.mat;
    gm.Char1Mat = m.char1Trail;
    gm.Char2Mat = m.char2Trail;
    gm.Char1bMat = m.char1Body;
    gm.Char2bMat = m.char2Body;
    gm.startMat = m.startBody;
    gm.startMat_Trail = m.startTrail;
    gm.EnvirMat = m.envir;
    gm.EnvirMat_rew = m.envirReward;
    gm.Arch_Def = m.archDef;
    gm.Arch_Pass = m.archPass;
    gm.cm_1 = m.cm1;
    gm.cm_2 = m.cm2;
    gm.cm_Rainbow = m.rainbow;
    gm.bg_Colors = m.bgColors;
    gm.envir_Colors = m.envirColors;
    // Power bar: calm green at the start speed, hot red at the top.
    gm.fJump_PowColors = Gradient{{0.0f, Color::Hex(0x4de86a)},
                                  {0.35f, Color::Hex(0xffd200)},
                                  {0.6f, Color::Hex(0xff8a00)},
                                  {1.0f, Color::Hex(0xff2e5e)}};
}

}  // namespace tints::content
