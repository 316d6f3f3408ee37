// Scene decorations and the painting layer.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "decor/LookAt_Cam.h"
#include "decor/RandomRotate.h"
#include "decor/RayPainter.h"
#include "decor/Set_Float.h"
#include "platform/Animator.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Paint.h"
#include "platform/Physics.h"

using namespace tints;

namespace {

// Layer numbers are bit positions: Painter() gives its ray the mask LayerBit(kRoadLayer), so a
// surface on kOtherLayer lies outside it. The two values have to stay different.
constexpr int kRoadLayer = 8;
constexpr int kOtherLayer = 3;

// gtest builds a new fixture object for each test, so the Engine is new too, and a changed
// sceneDrawn or random seed ends with the test that set it.
class DecorTest : public testing::Test {
protected:
    void Frames(int n) {
        // A fixed step of 1/30 s keeps results independent of the speed of the machine.
        for (int i = 0; i < n; ++i) engine.Frame(1.0f / 30.0f);
    }
    // A 10 x 10 road slab whose top face is at y = 0, with a paint texture over it.
    PaintableSurface* Road(int layer = kRoadLayer) {
        GameObject* road = GameObject::Create("road");
        road->SetLayer(layer);
        road->SetLocalScale({10, 1, 10});
        // The box is 0.2 high and centred at y = -0.1, so it spans -0.2 to 0. The object's scale
        // of 10 widens x and z to -5..5, and the uv values in the tests rest on that.
        road->AddComponent<BoxCollider>(Vec3{1, 0.2f, 1}, Vec3{0, -0.1f, 0});
        return road->AddComponent<PaintableSurface>();
    }
    // A painter hovering half a unit above the road.
    RayPainter* Painter(Vec3 at = {0, 0.5f, 0}) {
        GameObject* p = GameObject::Create("painter");
        p->SetPosition(at);
        RayPainter* rp = p->AddComponent<RayPainter>();
        rp->CollisionLayers = LayerBit(kRoadLayer);
        return rp;
    }
    Engine engine;
};

}  // namespace

TEST_F(DecorTest, RandomRotateTurnsOnlyWithinItsRange) {
    GameObject* still = GameObject::Create("still");
    // A range of 0 must leave the rotation exactly at identity, which makes this object the
    // control for the spinning one.
    still->AddComponent<RandomRotate>()->range = 0;
    GameObject* spinning = GameObject::Create("spinning");
    spinning->AddComponent<RandomRotate>()->range = 10;
    Frames(30);
    EXPECT_EQ(still->LocalRotation(), Quat::Identity());
    EXPECT_NE(spinning->LocalRotation(), Quat::Identity());

    // One frame turns by at most `range` about each of two axes.
    for (int i = 0; i < 20; ++i) {
        const Quat before = spinning->LocalRotation();
        Frames(1);
        // Two turns of up to 10 degrees about different axes combine to 20 degrees at the very
        // most; the 1e-3 absorbs float rounding.
        EXPECT_LE(Angle(before, spinning->LocalRotation()), 20.0f + 1e-3f);
    }
}

TEST_F(DecorTest, LookAtCamFacesTheMainCamera) {
    GameObject* cam = GameObject::Create("cam");
    cam->AddComponent<Camera>();
    cam->SetPosition({5, 3, -4});
    GameObject* sign = GameObject::Create("sign");
    sign->SetPosition({1, 1, 1});
    sign->AddComponent<LookAt_Cam>();
    Frames(1);
    EXPECT_EQ(sign->Forward(), (Vec3{5, 3, -4} - Vec3{1, 1, 1}).Normalized());
    // Moving the camera after the first check shows that the sign follows it from frame to frame:
    // the direction goes from (4, 2, -5) to (-3, 0, 8) before normalizing.
    cam->SetPosition({-2, 1, 9});
    Frames(1);
    EXPECT_EQ(sign->Forward(), (Vec3{-2, 1, 9} - Vec3{1, 1, 1}).Normalized());
}

TEST_F(DecorTest, SetFloatSetsItsParameterOnEveryEntryOfItsState) {
    auto controller = std::make_shared<AnimatorController>();
    AnimState idle;
    idle.name = "Idle";
    controller->Add(idle);
    AnimState hop;
    hop.name = "Hop";
    hop.hooks.push_back(std::make_shared<Set_Float>());  // defaults: "Offset" = 0
    hop.hooks.push_back(std::make_shared<Set_Float>("Blend", 0.75f));
    controller->Add(hop);
    GameObject* obj = GameObject::Create("anim");
    Animator* a = obj->AddComponent<Animator>(controller, "Idle");
    Frames(1);
    // The second round proves that the hooks run again on re-entry, not just the first time Hop is
    // played.
    for (int entry = 0; entry < 2; ++entry) {
        // Both parameters start from 9, a value neither hook writes, so a hook that did not run
        // would show. Idle has no hooks and must leave the 9 alone.
        a->SetFloat("Offset", 9);
        a->SetFloat("Blend", 9);
        a->Play("Idle");
        EXPECT_EQ(a->GetFloat("Offset"), 9.0f);
        a->Play("Hop");
        EXPECT_EQ(a->GetFloat("Offset"), 0.0f) << entry;
        EXPECT_EQ(a->GetFloat("Blend"), 0.75f) << entry;
    }
}

TEST_F(DecorTest, RayPainterStampsWhereItsRayMeetsAPaintableSurface) {
    PaintableSurface* road = Road();
    RayPainter* rp = Painter({2, 0.5f, -3});
    rp->brush.splatChannel = 2;
    Frames(1);
    ASSERT_TRUE(rp->hit.has_value());
    EXPECT_EQ(road->SplatCount(), 1);
    // The road covers -5..5, so u = (2 + 5) / 10 = 0.7 and v = (-3 + 5) / 10 = 0.2.
    const Vec2 uv = road->SurfaceUV({2, 0, -3});
    EXPECT_NEAR(uv.x, 0.7f, 1e-4f);
    EXPECT_NEAR(uv.y, 0.2f, 1e-4f);
    EXPECT_EQ(road->Coverage(uv, 2), 255);
    for (int other : {0, 1, 3}) EXPECT_EQ(road->Coverage(uv, other), 0) << other;
    // This uv is the world point (-3, 0, 3), well clear of a splat at (2, 0, -3).
    EXPECT_EQ(road->Coverage({0.2f, 0.8f}, 2), 0) << "only around the hit";
    // A splat has to raise the texture's version, since that is how a change to its pixels is
    // noticed.
    EXPECT_GT(road->PaintTexture()->version, 0u);
}

TEST_F(DecorTest, RayPainterPaintsNothingOffItsLayersOrOnPlainColliders) {
    PaintableSurface* offLayer = Road(kOtherLayer);
    RayPainter* rp = Painter();
    Frames(5);
    EXPECT_FALSE(rp->hit.has_value());
    EXPECT_EQ(offLayer->SplatCount(), 0);

    // On its layer but not paintable: a hit, no splat, no fault.
    GameObject* plain = GameObject::Create("plain");
    plain->SetLayer(kRoadLayer);
    plain->SetPosition({20, 0, 0});
    plain->AddComponent<BoxCollider>(Vec3{2, 0.2f, 2}, Vec3{0, -0.1f, 0});
    // The plain box is unscaled and its top is also at y = 0, so the painter keeps the same height
    // of 0.5 and differs only in what lies below it.
    rp->Object().SetPosition({20, 0.5f, 0});
    Frames(1);
    EXPECT_TRUE(rp->hit.has_value());

    // Too short a ray reaches nothing.
    rp->Object().SetPosition({0, 3, 0});
    Frames(1);
    EXPECT_FALSE(rp->hit.has_value());
    EXPECT_EQ(offLayer->SplatCount(), 0);
}

TEST_F(DecorTest, RandomChannelSpreadsSplatsOverAllFourChannels) {
    PaintableSurface* road = Road();
    RayPainter* rp = Painter();
    rp->RandomChannel = true;
    std::array<int, 4> seen{};
    for (int i = 0; i < 200; ++i) {
        // The channel drawn for a frame is left in brush.splatChannel, so it can be read back once
        // the frame is over. The range asserts come before it is used as an index into seen.
        Frames(1);
        ASSERT_GE(rp->brush.splatChannel, 0);
        ASSERT_LE(rp->brush.splatChannel, 3);
        ++seen[static_cast<size_t>(rp->brush.splatChannel)];
    }
    for (int c = 0; c < 4; ++c) {
        // An even spread gives about 200 / 4 = 50 per channel. Asking for more than 25 leaves wide
        // room for chance yet still catches a channel that is hardly drawn.
        EXPECT_GT(seen[static_cast<size_t>(c)], 25) << "channel " << c;
        // The painter does not move, so the 200 splats overlap at the centre. Later splats on
        // other channels may thin a channel's paint there but must not wipe it out.
        EXPECT_GT(road->Coverage({0.5f, 0.5f}, c), 0) << "channel " << c;
    }
    EXPECT_EQ(road->SplatCount(), 200);
}

TEST_F(DecorTest, PaintStaysOnTheTopFaceInsideTheTextureAndOneChannel) {
    PaintableSurface* road = Road();
    Brush b;
    b.splatChannel = 7;  // clamped to 3
    const Quat turn = Quat::Euler(0, 45, 0);
    // Paint takes the hit point, the surface normal, the brush and the splat's rotation. The
    // normal alone decides the first two refusals, as the point is a valid one.
    EXPECT_FALSE(road->Paint({0, 0, 0}, {0, -1, 0}, b, turn)) << "from below";
    EXPECT_FALSE(road->Paint({0, 0, 0}, {1, 0, 0}, b, turn)) << "a side wall";
    // x = 30 maps to u = 3.5, too far outside 0..1 for the splat to reach the texture.
    EXPECT_FALSE(road->Paint({30, 0, 0}, {0, 1, 0}, b, turn)) << "far off the surface";
    EXPECT_EQ(road->SplatCount(), 0);
    // x = 4.9 maps to u = 0.99: part of the splat falls past the edge and has to be cut off, but
    // it still lands and counts.
    EXPECT_TRUE(road->Paint({4.9f, 0, 0}, {0, 1, 0}, b, turn)) << "overhanging the edge";
    EXPECT_GT(road->Coverage({0.99f, 0.5f}, 3), 0);
    EXPECT_EQ(road->Coverage({0.99f, 0.5f}, 0), 0);
}

// Where nothing draws, a splat lands, misses and counts as it would and takes the same
// random numbers (the rest of the game's draws depend on it), but no texture is made.
TEST_F(DecorTest, WhereNothingDrawsSplatsTakeTheirRandomsButPaintNoTexture) {
    const Vec3 points[] = {{0, 0, 0}, {4.9f, 0, 0}, {30, 0, 0}, {-2, 0, 3}};
    struct Outcome {
        std::vector<bool> landed;
        int splats = 0;
        uint32_t nextDraw = 0;
        uint8_t cover = 0;
    };
    // Reseeding inside the lambda starts both runs from the same random state, and each run paints
    // a road of its own. Paint is called directly, so two roads in one place do not disturb each
    // other.
    auto play = [&](bool drawn) {
        engine.sceneDrawn = drawn;
        engine.random.Seed(7);
        PaintableSurface* road = Road();
        Outcome o;
        for (Vec3 p : points) o.landed.push_back(road->Paint(p, {0, 1, 0}, Brush{}, Quat::Euler(0, 45, 0)));
        o.splats = road->SplatCount();
        // The next number drawn reveals how many were used before it: one extra or missing draw in
        // either run would make the two values differ.
        o.nextDraw = engine.random.NextU32();
        o.cover = road->Coverage({0.5f, 0.5f}, 0);
        return o;
    };
    const Outcome drawn = play(true), blind = play(false);
    EXPECT_EQ(blind.landed, drawn.landed);
    // Of the four points, x = 30 misses, which leaves three splats.
    EXPECT_EQ(blind.splats, 3);
    EXPECT_EQ(blind.splats, drawn.splats);
    EXPECT_EQ(blind.nextDraw, drawn.nextDraw);
    EXPECT_GT(drawn.cover, 0);
    EXPECT_EQ(blind.cover, 0);  // no texture behind it
}

TEST_F(DecorTest, AClonedSurfaceGetsPaintOfItsOwn) {
    GameObject* templ = GameObject::CreateTemplate("panel");
    templ->SetLocalScale({10, 1, 10});
    // The resolution is set on the template, so the width of 32 checked below shows that cloning
    // carries the setting over while the texture itself is not shared.
    templ->AddComponent<PaintableSurface>()->resolution = 32;
    GameObject* a = GameObject::Clone(*templ, nullptr);
    GameObject* b = GameObject::Clone(*templ, nullptr);
    PaintableSurface* pa = a->GetComponent<PaintableSurface>();
    PaintableSurface* pb = b->GetComponent<PaintableSurface>();
    EXPECT_NE(pa->PaintTexture(), pb->PaintTexture());
    EXPECT_EQ(pa->PaintTexture()->width, 32);
    pa->Paint({0, 0, 0}, {0, 1, 0}, Brush{}, Quat::Identity());
    EXPECT_GT(pa->Coverage({0.5f, 0.5f}, 0), 0);
    EXPECT_EQ(pb->Coverage({0.5f, 0.5f}, 0), 0);
}

// First splats take textures set aside at a reset; a surface that dies gives its texture
// back, and the next surface finds it cleared, at its own size, and due for an upload.
TEST_F(DecorTest, SpareTexturesComeBackClearedFromSurfacesThatDie) {
    PaintableSurface::KeepSpareTextures(2, 32);
    EXPECT_EQ(PaintableSurface::SpareTextures(), 2);
    PaintableSurface* a = Road();
    // The resolution has to be set before the first use of the texture, because that is when a
    // spare is taken and given its size: here one set aside at 32 becomes 16 wide.
    a->resolution = 16;
    ASSERT_TRUE(a->Paint({0, 0, 0}, {0, 1, 0}, Brush{}, Quat::Identity()));
    EXPECT_EQ(PaintableSurface::SpareTextures(), 1);
    // The raw pointer is kept to recognize the texture later. It stays valid after the surface is
    // destroyed because the texture goes back among the spares.
    const Texture* used = a->PaintTexture().get();
    const uint32_t version = used->version;
    EXPECT_EQ(used->width, 16);

    GameObject::Destroy(&a->Object());
    // Destroy does not finish at once, so frames must pass before the texture is returned.
    Frames(2);
    EXPECT_EQ(PaintableSurface::SpareTextures(), 2);
    PaintableSurface* b = Road();
    b->resolution = 32;
    // Asking for the texture is enough to claim a spare, even without painting. Two are waiting,
    // and the one given back last is handed out first.
    ASSERT_EQ(b->PaintTexture().get(), used);
    EXPECT_EQ(used->width, 32);
    EXPECT_EQ(b->Coverage({0.5f, 0.5f}, 0), 0) << "the last surface's paint is gone";
    EXPECT_GT(used->version, version);
    EXPECT_EQ(PaintableSurface::SpareTextures(), 1);

    // Beyond the spares a surface makes its own; none are kept after a zero.
    PaintableSurface::KeepSpareTextures(0, 32);
    EXPECT_EQ(PaintableSurface::SpareTextures(), 0);
    EXPECT_NE(Road()->PaintTexture(), nullptr);
}
