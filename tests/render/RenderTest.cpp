// The renderer's CPU side: shapes, the letterbox and its mouse mapping, text
// decoding and PNG files. (Drawing itself is checked by RenderSmokeTest.sh.)
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Trail.h"
#include "render/DynamicResolution.h"
#include "render/Font.h"
#include "render/Meshes.h"
#include "render/Png.h"
#include "render/Ribbon.h"
#include "render/UIShaders.h"
#include "render/Viewport.h"

namespace tints::render {

// The embedded font (generated at build time).
extern const unsigned char kUiFont[];
extern const std::size_t kUiFontSize;

namespace {

const MeshKind kAllKinds[] = {MeshKind::Box,  MeshKind::Sphere, MeshKind::Cylinder, MeshKind::Quad,
                              MeshKind::Arch, MeshKind::Coin,   MeshKind::Ramp,     MeshKind::Ring,
                              MeshKind::Cone, MeshKind::Torus,  MeshKind::Capsule,  MeshKind::Plane};

TEST(RenderMeshes, EveryShapeIsWellFormedAndInsideItsCullingSphere) {
    for (MeshKind kind : kAllKinds)
        for (MeshDetail detail : {MeshDetail::Full, MeshDetail::Mid, MeshDetail::Far}) {
            SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << " detail "
                                              << static_cast<int>(detail));
            MeshData m = BuildMesh(kind, detail);
            ASSERT_FALSE(m.indices.empty());
            ASSERT_EQ(m.indices.size() % 3, 0u);
            for (uint16_t i : m.indices) ASSERT_LT(i, m.vertices.size());
            // Culling trusts this radius: a vertex outside it would make objects pop
            // out of view at the screen's edge.
            float r = BoundingRadius(kind);
            for (const MeshVertex& v : m.vertices) {
                EXPECT_LE(v.position.Magnitude(), r);
                EXPECT_NEAR(v.normal.Magnitude(), 1.0f, 1e-3f);
            }
        }
    EXPECT_TRUE(BuildMesh(MeshKind::None).indices.empty());
}

// A coarser mesh must not show: wherever a coarser detail than the full one is
// chosen, it keeps a round silhouette within a pixel of the circle, and small
// objects do get the coarser meshes, each with fewer triangles.
TEST(RenderMeshes, CoarserDetailKeepsRoundSilhouettesWithinAPixel) {
    for (float radiusPx = 0.5f; radiusPx < 2000; radiusPx *= 1.05f) {
        const MeshDetail detail = DetailFor(radiusPx);
        if (detail == MeshDetail::Full) continue;
        const float miss = radiusPx * (1 - std::cos(3.14159265f / static_cast<float>(RoundSegments(detail))));
        EXPECT_LE(miss, 1.0f) << "radius " << radiusPx << " px";
    }
    EXPECT_EQ(DetailFor(10), MeshDetail::Far);
    EXPECT_EQ(DetailFor(40), MeshDetail::Mid);
    EXPECT_EQ(DetailFor(0), MeshDetail::Full);  // an object reaching behind the eye
    size_t last = 0;
    for (MeshDetail detail : {MeshDetail::Far, MeshDetail::Mid, MeshDetail::Full}) {
        const size_t n = BuildMesh(MeshKind::Sphere, detail).indices.size();
        EXPECT_GT(n, last);
        last = n;
    }
}

TEST(RenderMeshes, ClosedConvexShapesFaceOutwards) {
    // Back faces are culled: a triangle wound inwards would leave a hole.
    for (MeshKind kind : {MeshKind::Box, MeshKind::Sphere, MeshKind::Cylinder, MeshKind::Capsule, MeshKind::Cone,
                          MeshKind::Ramp}) {
        SCOPED_TRACE(static_cast<int>(kind));
        MeshData m = BuildMesh(kind);
        Vec3 centre{};
        for (const MeshVertex& v : m.vertices) centre += v.position;
        centre = centre / static_cast<float>(m.vertices.size());
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            Vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                 c = m.vertices[m.indices[t + 2]].position;
            Vec3 n = Cross(b - a, c - a);
            if (n.SqrMagnitude() < 1e-12f) continue;  // a cone's tip
            EXPECT_GT(Dot(n, (a + b + c) / 3.0f - centre), 0) << "triangle " << t / 3;
        }
    }
}

TEST(RenderMeshes, BoxTopFaceUvFollowsLocalXAndZ) {
    // Paint lands on road panels through this mapping (platform/Paint.h).
    MeshData m = BuildMesh(MeshKind::Box);
    int top = 0;
    for (const MeshVertex& v : m.vertices) {
        if (v.normal.y < 0.9f) continue;
        ++top;
        EXPECT_FLOAT_EQ(v.uv.x, v.position.x + 0.5f);
        EXPECT_FLOAT_EQ(v.uv.y, v.position.z + 0.5f);
    }
    EXPECT_EQ(top, 4);
}

// A trail laid on the road must stay on it: a ribbon that stood up out of the road on
// its sideways stretches sank half into it and poked the other half up through the
// boxes standing on it. Across the way it goes, level, as wide as the trail is there.
TEST(RenderRibbon, LiesLevelAndSquareToItsWayWhereverTheTrailTurns) {
    struct Case {
        const char* what;
        Vec3 (*at)(float s);  // the trail's way, s = 0 .. 1
    };
    const Case cases[] = {
        {"weaving over flat ground", [](float s) { return Vec3{5 * std::sin(s * 12), 0.03f, s * 40}; }},
        {"straight across the view", [](float s) { return Vec3{s * 20 - 10, 0.03f, 4}; }},
        {"over a jump", [](float s) { return Vec3{3 * std::sin(s * 9), 6 * std::sin(s * 3.14159f), s * 40}; }},
        {"up a slope, turning", [](float s) { return Vec3{4 * std::sin(s * 6), s * 8, s * 40}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine engine;
        GameObject* holder = GameObject::Create("PaintP");
        auto* trail = holder->AddComponent<TrailRenderer>();
        trail->time = 100;
        trail->startWidth = 1.7f;
        trail->endWidth = 0.3f;
        trail->minVertexDistance = 0.25f;
        const int frames = 120;
        for (int i = 0; i <= frames; ++i) {
            holder->SetPosition(c.at(static_cast<float>(i) / frames));
            engine.Frame(1.0f / 30);
        }
        const int n = trail->PointCount();
        ASSERT_GT(n, 40);
        std::vector<RibbonVertex> strip;
        AppendRibbon(*trail, strip);
        ASSERT_EQ(strip.size(), static_cast<size_t>(n) * 2);
        for (int i = 1; i + 1 < n; ++i) {
            const Vec3 a = strip[static_cast<size_t>(i) * 2].position, b = strip[static_cast<size_t>(i) * 2 + 1].position;
            const Vec3 p = trail->PointAt(i).position;
            EXPECT_NEAR(a.y, p.y, 1e-4f) << "point " << i;
            EXPECT_NEAR(b.y, p.y, 1e-4f) << "point " << i;
            EXPECT_LT(((a + b) * 0.5f - p).Magnitude(), 1e-4f) << "centred on its point " << i;
            const float t = static_cast<float>(i) / static_cast<float>(n - 1);
            EXPECT_NEAR((b - a).Magnitude(), 0.3f + (1.7f - 0.3f) * t, 1e-3f) << "point " << i;
            Vec3 way = trail->PointAt(i + 1).position - trail->PointAt(i - 1).position;
            way.y = 0;
            EXPECT_LT(std::fabs(Dot((b - a).Normalized(), way.Normalized())), 0.35f) << "across its way at " << i;
        }
        for (size_t i = 2; i < strip.size(); i += 2)
            EXPECT_GT(Dot(strip[i + 1].position - strip[i].position, strip[i - 1].position - strip[i - 2].position), 0)
                << "the edges keep their sides at point " << i / 2;
        engine.Clear();
    }
}

TEST(RenderViewport, WindowPointsMapToGameCoordinates) {
    // A 540 x 1200 window, all of it game.
    Viewport v{0, 0, 540, 1200};
    struct Case {
        float x, y;
        Vec2 want;
    };
    const Case cases[] = {
        {270, 600, {0.5f, 0.5f}},   // centre
        {0, 1200, {0, 0}},          // bottom-left
        {540, 0, {1, 1}},           // top-right
        {135, 900, {0.25f, 0.25f}},
        {270, 1300, {0.5f, 0}},     // below the window (a drag out of it): clamped
        {-20, -5, {0, 1}},          // above and left of it
    };
    for (const Case& c : cases) {
        Vec2 g = v.ToGame(c.x, c.y, 1200);
        EXPECT_NEAR(g.x, c.want.x, 1e-4f) << c.x << "," << c.y;
        EXPECT_NEAR(g.y, c.want.y, 1e-4f) << c.x << "," << c.y;
    }
}

TEST(RenderFont, Utf8DecodingNeverStalls) {
    struct Case {
        std::string text;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xc3\xa9", {0xe9}},                       // é
        {"\xe2\x9c\x93!", {0x2713, '!'}},           // ✓!
        {"\xf0\x9f\x8e\x89", {0x1f389}},            // four bytes
        {"\xff" "a", {0xfffd, 'a'}},                // not a lead byte
        {"\xe2\x9c", {0xfffd}},                     // cut short at the end
        {"\xc3" "a", {0xfffd, 'a'}},                // continuation missing
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        for (size_t i = 0; i < c.text.size() && got.size() < 16;) got.push_back(Font::NextCodepoint(c.text, i));
        EXPECT_EQ(got, c.want);
    }
}

// The embedded font is a cut of DejaVu Sans Bold: a re-cut that lost a character, or
// its kerning, would draw '?' or set text unevenly without an error anywhere.
TEST(RenderFont, TheEmbeddedFontDrawsEveryPrintableCharacterAndBakesThemAhead) {
    Font font;
    std::string error;
    ASSERT_TRUE(font.Init(kUiFont, kUiFontSize, &error)) << error;
    int frames = 0;
    while (font.BakeAhead(2) && frames < 1000) ++frames;
    EXPECT_LE(frames, 48) << "printable ASCII is ready within two seconds of frames";
    const Font::Glyph question = font.Get('?');
    auto isQuestion = [&](const Font::Glyph& g) { return g.u0 == question.u0 && g.v0 == question.v0; };
    EXPECT_GT(font.Get(' ').advance, 0.2f);
    for (uint32_t c = 33; c < 127; ++c) {
        const Font::Glyph& g = font.Get(c);
        EXPECT_TRUE(g.hasQuad && g.advance > 0) << "character " << c;
        if (c != '?') {
            EXPECT_FALSE(isQuestion(g)) << "character " << c << " draws as '?'";
        }
    }
    EXPECT_FALSE(isQuestion(font.Get(0xFFFD)));
    EXPECT_TRUE(isQuestion(font.Get(0x4E00))) << "a character the font lacks draws '?'";
    EXPECT_LT(font.Kerning('A', 'V'), -0.03f);
    EXPECT_LT(font.Kerning('T', 'o'), -0.03f);
}

TEST(RenderPng, WritesAFileThatDecodesToThePixels) {
    const int w = 3, h = 2;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {uint8_t(i * 40), uint8_t(255 - i), 7, 255});
    const std::string path = (std::filesystem::temp_directory_path() / "tints-render-test.png").string();
    std::string error;
    ASSERT_TRUE(WritePng(path, w, h, rgba, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());

    ASSERT_GT(file.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
    // Walk the chunks, checking each CRC, and gather the image data.
    auto be32 = [&](size_t at) {
        return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
    };
    std::vector<uint8_t> idat;
    std::string order;
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t n = be32(at);
        std::string type(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8);
        ASSERT_LE(at + 12 + n, file.size());
        EXPECT_EQ(be32(at + 8 + n), crc32(0, &file[at + 4], n + 4)) << type;
        if (type == "IHDR") {
            EXPECT_EQ(be32(at + 8), uint32_t(w));
            EXPECT_EQ(be32(at + 12), uint32_t(h));
        }
        if (type == "IDAT") idat.insert(idat.end(), file.begin() + static_cast<long>(at) + 8,
                                        file.begin() + static_cast<long>(at + 8 + n));
        order += type + " ";
        at += 12 + n;
    }
    EXPECT_EQ(order, "IHDR IDAT IEND ");
    std::vector<uint8_t> raw(static_cast<size_t>(h) * (w * 4 + 1));
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawSize, idat.data(), idat.size()), Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(raw[static_cast<size_t>(y) * (w * 4 + 1)], 0) << "filter byte";
        for (int i = 0; i < w * 4; ++i)
            EXPECT_EQ(raw[static_cast<size_t>(y) * (w * 4 + 1) + 1 + i], rgba[static_cast<size_t>(y * w * 4 + i)]);
    }
}

TEST(RenderPng, AnUnwritablePathFailsWithAMessage) {
    std::string error;
    std::vector<uint8_t> px(4, 255);
    EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", 1, 1, px, &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos) << error;
    EXPECT_FALSE(WritePng("/tmp/never.png", 0, 0, {}, &error));
}

// Frame work fed to the resolution picker at a 33.3 ms budget (30 fps).
struct Feed {
    double ms;
    int frames;
};

float ScaleAfter(DynamicResolution& dr, std::initializer_list<Feed> feeds) {
    for (const Feed& f : feeds)
        for (int i = 0; i < f.frames; ++i) dr.Add(f.ms, 1000.0 / 30);
    return dr.Scale();
}

TEST(RenderDynamicResolution, StepsDownUnderLoadAndBackWhenCalm) {
    const int w = DynamicResolution::kWindow;
    const auto& steps = DynamicResolution::kSteps;
    struct Case {
        const char* what;
        std::initializer_list<Feed> feeds;
        float scale;
        bool smooth;
    };
    const Case cases[] = {
        {"a cheap game stays at full size", {{5, 20 * w}}, 1, true},
        {"within the budget's middle nothing moves", {{15, 20 * w}}, 1, true},
        {"one slow window steps down once", {{25, w}}, steps[1], true},
        {"a spike in every window is outvoted by the median", {{5, w / 2}, {200, 1}, {5, w / 2}, {5, 9 * w}}, 1, true},
        {"sustained load walks down to the floor", {{30, 2 * w}}, steps[4], true},
        {"far over the line, several steps in one window", {{45, w}}, steps[3], true},
        {"past the floor the smoothing goes", {{30, 6 * w}}, steps[4], false},
        {"calm brings the smoothing back first", {{30, 6 * w}, {5, 4 * w}}, steps[4], true},
        {"then the resolution, a step per calm stretch", {{30, 6 * w}, {5, 12 * w}}, steps[2], true},
        {"calm interrupted by a busy window starts over", {{25, w}, {5, 3 * w}, {15, w}, {5, 3 * w}}, steps[1], true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DynamicResolution dr;
        EXPECT_FLOAT_EQ(ScaleAfter(dr, c.feeds), c.scale);
        EXPECT_EQ(dr.Smooth(), c.smooth);
    }
}

// Frames that cost what a device would: a part that does not shrink with the picture
// and a part per pixel. The picture comes to rest where one step a window would have
// (the first step from the top that fits under the line), in no more windows, and never
// goes below it on the way.
TEST(RenderDynamicResolution, StepsDownNoFurtherThanTheFirstStepThatFits) {
    const double budget = 1000.0 / 30, line = DynamicResolution::kHighShare * budget;
    const auto& steps = DynamicResolution::kSteps;
    struct Device {
        double fixedMs, fullSizePixelsMs;
    };
    const Device devices[] = {{4, 14}, {15, 8}, {10, 20}, {4, 30}, {2, 60}, {1, 200}};
    for (const Device& d : devices) {
        SCOPED_TRACE(::testing::Message() << d.fixedMs << " ms + " << d.fullSizePixelsMs << " ms of pixels");
        auto cost = [&d](float scale) { return d.fixedMs + d.fullSizePixelsMs * scale * scale; };
        size_t fits = 0;
        while (fits + 1 < steps.size() && cost(steps[fits]) > line) ++fits;
        DynamicResolution dr;
        float lowest = 1;
        int windows = 0;
        for (int w = 1; w <= 20; ++w) {
            for (int i = 0; i < DynamicResolution::kWindow; ++i) dr.Add(cost(dr.Scale()), budget);
            lowest = std::min(lowest, dr.Scale());
            if (windows == 0 && dr.Scale() == steps[fits]) windows = w;
        }
        EXPECT_FLOAT_EQ(lowest, steps[fits]);
        EXPECT_FLOAT_EQ(dr.Scale(), steps[fits]);
        EXPECT_GE(windows, 1);
        EXPECT_LE(windows, std::max<int>(static_cast<int>(fits), 1));
    }
}

// A device timed before play starts where the windows of play would have brought it to
// rest, and play from there stays: the slow frames of the descent never happen, and a
// fast device starts at full size. The timed frames carry the same fixed part as play.
TEST(RenderDynamicResolution, StartsWherePlayWouldComeToRest) {
    const double budget = 1000.0 / 30;
    const auto& steps = DynamicResolution::kSteps;
    struct Device {
        double fixedMs, fullSizePixelsMs;
    };
    const Device devices[] = {{2, 8}, {4, 14}, {15, 8}, {10, 20}, {4, 30}, {2, 60}, {25, 30}, {1, 200}};
    for (const Device& d : devices) {
        SCOPED_TRACE(::testing::Message() << d.fixedMs << " ms + " << d.fullSizePixelsMs << " ms of pixels");
        auto cost = [&d](float scale) { return d.fixedMs + d.fullSizePixelsMs * scale * scale; };
        DynamicResolution learnt;
        for (int i = 0; i < 20 * DynamicResolution::kWindow; ++i) learnt.Add(cost(learnt.Scale()), budget);
        DynamicResolution dr;
        dr.Start(cost(1), cost(steps.back()), budget);
        const float start = dr.Scale();
        EXPECT_FLOAT_EQ(start, learnt.Scale());
        EXPECT_TRUE(dr.Smooth());
        float lowest = 1, highest = 0;
        for (int i = 0; i < 20 * DynamicResolution::kWindow; ++i) {
            dr.Add(cost(dr.Scale()), budget);
            lowest = std::min(lowest, dr.Scale());
            highest = std::max(highest, dr.Scale());
        }
        EXPECT_FLOAT_EQ(lowest, start);
        EXPECT_FLOAT_EQ(highest, start);
    }
    // A floor frame timed slower than the full one (a busy moment) says nothing shrinks:
    // a full frame that fits keeps full size, one that does not goes to the floor, as
    // play would take it there.
    DynamicResolution noisy;
    noisy.Start(10, 14, budget);
    EXPECT_FLOAT_EQ(noisy.Scale(), 1);
    noisy.Start(30, 34, budget);
    EXPECT_FLOAT_EQ(noisy.Scale(), steps.back());
    // Timed again (a later level), a start forgets what play had learnt.
    noisy.Start(5, 3, budget);
    EXPECT_FLOAT_EQ(noisy.Scale(), 1);
    EXPECT_TRUE(noisy.Smooth());
}

// The lines of the UI fragment source that a variant compiles: #ifdef / #ifndef /
// #else / #endif on the variant's define, as the GLSL preprocessor reads them.
std::string CompiledUISource(shaders::UIVariant v) {
    const std::string defines = shaders::kUIVariantDefines[v];
    std::istringstream in(shaders::kUIFragment);
    std::string line, out;
    std::vector<bool> active{true};
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string directive, name;
        words >> directive >> name;
        const bool defined = !name.empty() && defines.find("#define " + name + "\n") != std::string::npos;
        if (directive == "#ifdef" || directive == "#ifndef")
            active.push_back(active.back() && (defined == (directive == "#ifdef")));
        else if (directive == "#else")
            active.back() = !active.back() && active[active.size() - 2];
        else if (directive == "#endif")
            active.pop_back();
        else if (active.back())
            out += line + "\n";
    }
    return out;
}

// A quad sent to a cheaper variant that does not hold its shape (or its fill) would
// draw as the wrong shape, or unfilled, with no error anywhere.
TEST(RenderUIShaders, EveryQuadGoesToAVariantThatDrawsIt) {
    std::string compiled[shaders::kUIVariants];
    for (int v = 0; v < shaders::kUIVariants; ++v) compiled[v] = CompiledUISource(static_cast<shaders::UIVariant>(v));
    // Only the glyph variant samples the atlas; the cheaper shape variant leaves the
    // costly shapes out, or it would save nothing.
    EXPECT_NE(compiled[shaders::kUIText].find("texture(uAtlas"), std::string::npos);
    EXPECT_EQ(compiled[shaders::kUIPlain].find("texture(uAtlas"), std::string::npos);
    EXPECT_EQ(compiled[shaders::kUIPlain].find("atan("), std::string::npos);
    EXPECT_EQ(compiled[shaders::kUIPlain].find("kind == 6)"), std::string::npos);
    for (int kind = 0; kind <= 16; ++kind)
        for (int method = 0; method <= 3; ++method) {
            if (kind == 0 && method > 0) continue;  // glyphs are never filled
            SCOPED_TRACE("kind " + std::to_string(kind) + ", fill method " + std::to_string(method));
            const std::string& src = compiled[shaders::UIVariantOf(kind, method)];
            if (kind == 0) {
                EXPECT_EQ(shaders::UIVariantOf(kind, method), shaders::kUIText);
                continue;
            }
            EXPECT_NE(src.find("kind == " + std::to_string(kind) + ")"), std::string::npos);
            if (method > 0) {
                EXPECT_NE(src.find("method == " + std::to_string(method) + ")"), std::string::npos);
            }
        }
}

}  // namespace
}  // namespace tints::render
