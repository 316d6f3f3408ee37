// Ray tests and physics bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Random.h"

using namespace tints;

namespace {
// Checks ray casts and rigid bodies in a running engine, first on scenes small enough to work out
// by hand, then on random ones. The fixture gives each test an engine of its own, and the objects
// are put into it through static calls. The random test keeps a second answer beside the engine's:
// a plain walk over the enabled colliders that reads their poses and layers live. It must be told
// of each switch on or off in the same order as the engine, since that order settles ties.
class PhysicsTest : public testing::Test {
protected:
    Engine engine;
    GameObject* Box(const char* name, Vec3 pos, int layer, Vec3 size = {1, 1, 1}) {
        GameObject* o = GameObject::Create(name);
        o->SetPosition(pos);
        o->SetLayer(layer);
        o->AddComponent<BoxCollider>(size);
        return o;
    }
};
}  // namespace

TEST_F(PhysicsTest, NearestHitWithinLengthAndMask) {
    Box("far", {0, 0, 10}, 1);
    Box("near", {0, 0, 5}, 1);
    Box("other_layer", {0, 0, 3}, 2);
    // A box reaches half its size to each side of its position, so "near" at z 5 has its front
    // face at 4.5 and "far" at 9.5. "other_layer" is closer still, at 2.5, but the mask leaves it
    // out.
    auto hit = Physics::Raycast({0, 0, 0}, {0, 0, 1}, 20, LayerBit(1));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Name(), "near");
    EXPECT_NEAR(hit->distance, 4.5f, 1e-5f);
    EXPECT_EQ(hit->point, Vec3(0, 0, 4.5f));
    EXPECT_EQ(hit->normal, Vec3(0, 0, -1));
    EXPECT_EQ(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 20, LayerBit(2))->Name(), "other_layer");
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 4, LayerBit(1)));  // too short
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, -1}, 20));             // behind
}

TEST_F(PhysicsTest, InactiveAndScaledRotatedColliders) {
    GameObject* a = Box("a", {0, 0, 5}, 0);
    a->SetActive(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 20));
    a->SetActive(true);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 20));
    // A long thin box turned 90 degrees blocks a ray along x.
    GameObject* wall = Box("wall", {0, 0, 20}, 3, {10, 1, 1});
    wall->SetRotation(Quat::Euler(0, 90, 0));
    auto hit = Physics::Raycast({0, 0, 12}, {0, 0, 1}, 20, LayerBit(3));
    ASSERT_TRUE(hit);
    // Turned, the wall's side of 10 lies along z and spans 15 to 25, so a ray from 12 meets it
    // after 3. Unturned, its face would be at 19.5, a distance of 7.5.
    EXPECT_NEAR(hit->distance, 3, 1e-4f);
    GameObject* s = GameObject::Create("ball");
    s->SetPosition({0, -10, 0});
    s->SetLocalScale({2, 2, 2});
    s->AddComponent<SphereCollider>(0.5f);
    auto down = Physics::Raycast({0, 0, 0}, {0, -1, 0}, 20);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->Name(), "ball");
    // Scale 2 makes the radius of 0.5 a radius of 1, which puts the ball's top at y = -9.
    EXPECT_NEAR(down->distance, 9, 1e-4f);
}

TEST_F(PhysicsTest, BodiesFallUnlessKinematic) {
    GameObject* o = GameObject::Create("body");
    Rigidbody* rb = o->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    engine.Frame(1.0f / 30);
    EXPECT_EQ(o->Position(), Vec3());
    rb->isKinematic = false;
    rb->AddForce({0, 0, 60}, ForceMode::VelocityChange);
    for (int i = 0; i < 30; ++i) engine.Frame(1.0f / 30);
    // Thirty frames of 1/30 s make one second at 60 units per second. The fall below is only
    // bounded, because its exact depth depends on how gravity is stepped.
    EXPECT_NEAR(o->Position().z, 60, 1e-2f);
    EXPECT_LT(o->Position().y, -4);
}

namespace {
// The definition the cells must agree with: every enabled collider of the mask, in
// the order they were enabled, the last of equal nearest hits winning.
struct Reference {
    std::vector<Collider*> enabled;
    void Enable(Collider* c) {
        // Dropping the collider first keeps it from being listed twice and moves it to the back,
        // so one switched on again wins later ties.
        Disable(c);
        enabled.push_back(c);
    }
    void Disable(Collider* c) {
        enabled.erase(std::remove(enabled.begin(), enabled.end(), c), enabled.end());
    }
    const GameObject* Cast(Vec3 o, Vec3 d, float len, LayerMask mask) const {
        // Unit length makes t a distance that can be compared with len.
        Vec3 dir = d.Normalized();
        const GameObject* best = nullptr;
        float bestT = len;
        for (Collider* c : enabled) {
            const GameObject& obj = c->Object();
            if (!(mask & LayerBit(obj.Layer()))) continue;
            Mat4 inv = obj.LocalToWorld().InverseAffine();
            Vec3 n;
            // The direction is not normalized again in local space, so t stays a world distance
            // under scale. For a sphere of radius 0.5 and scale 2 centred 10 away, the local ray
            // starts 5 away and moves 0.5 per unit of t: (5 - 0.5) / 0.5 = 9.
            std::optional<float> t = c->Intersect(inv.MultiplyPoint(o), inv.MultiplyVector(dir), n);
            // With <= a later collider takes an equal hit, and a hit exactly at len still counts.
            if (t && *t <= bestT) {
                bestT = *t;
                best = &obj;
            }
        }
        return best;
    }
};
}  // namespace

// Colliders that move, grow, shrink to nothing, turn, change layer, switch off and
// on, and stretch over the whole track, against rays of every kind.
TEST_F(PhysicsTest, CellsFindWhatAWalkOfEveryColliderFinds) {
    // A fixed seed makes a failure repeatable; adding or reordering draws changes every scene and
    // ray after them.
    Random rng(7);
    Reference ref;
    std::vector<GameObject*> objs;
    for (int i = 0; i < 120; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "c%d", i);
        GameObject* o = GameObject::Create(name);
        o->SetPosition({rng.Range(-3.0f, 3.0f), rng.Range(-1.0f, 1.0f), rng.Range(-20.0f, 200.0f)});
        // The integer range leaves out its upper bound, so layers are 0 to 2, the same ones the
        // single-layer masks below draw from.
        o->SetLayer(rng.Range(0, 3));
        Collider* c;
        if (i % 5 == 0)
            c = o->AddComponent<SphereCollider>(rng.Range(0.2f, 2.0f));
        else
            c = o->AddComponent<BoxCollider>(Vec3{rng.Range(0.5f, 4.0f), 1, rng.Range(0.5f, 12.0f)});
        if (i == 3) o->SetLocalScale({1, 1, 400});  // longer than any cell run
        ref.Enable(c);
        objs.push_back(o);
    }
    // Twins on one spot: equal hits, decided by the order of enabling.
    for (int k = 0; k < 2; ++k) {
        GameObject* t = GameObject::Create(k ? "twin_b" : "twin_a");
        t->SetPosition({0, 0, 50});
        ref.Enable(t->AddComponent<BoxCollider>());
        objs.push_back(t);
    }
    auto check = [&](int round) {
        for (int r = 0; r < 300; ++r) {
            // Every fifth ray near the origin, where the colliders of zero scale answer.
            Vec3 o{rng.Range(-3.0f, 3.0f), rng.Range(-2.0f, 2.0f),
                   r % 5 == 0 ? rng.Range(-8.0f, 8.0f) : rng.Range(-30.0f, 210.0f)};
            Vec3 d = r % 3 == 0 ? Vec3{0, 0, 1}
                     : r % 3 == 1
                         ? Vec3{0, -1, 0}
                         : Vec3{rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f)};
            float len = r % 7 == 0 ? INFINITY : rng.Range(0.5f, 30.0f);
            LayerMask mask = r % 4 == 0 ? kAllLayers : LayerBit(rng.Range(0, 3));
            auto hit = Physics::Raycast(o, d, len, mask);
            const GameObject* want = ref.Cast(o, d, len, mask);
            // A failed ASSERT leaves only this lambda, so the later rounds still run.
            ASSERT_EQ(hit ? hit->object.Get() : nullptr, want) << "round " << round << " ray " << r;
        }
        // Aimed straight at the twins' spot, so that ties are tested in every round and not left
        // to chance.
        auto twin = Physics::Raycast({0, 0, 40}, {0, 0, 1}, 20, kAllLayers);
        ASSERT_TRUE(twin);
        EXPECT_EQ(twin->object.Get(), ref.Cast({0, 0, 40}, {0, 0, 1}, 20, kAllLayers));
    };
    check(0);
    for (int round = 1; round <= 6; ++round) {
        for (int i = 0; i < 40; ++i) {
            GameObject* o = objs[static_cast<size_t>(rng.Range(0, static_cast<int>(objs.size())))];
            Collider* c = o->GetComponent<Collider>();
            switch (rng.Range(0, 6)) {
                case 0:
                    o->Translate({0, 0, rng.Range(-15.0f, 15.0f)}, Space::World);
                    break;
                case 1:  // 0: no inverse, so the ray meets the unscaled volume at the origin
                    o->SetLocalScale({1, 1, i % 3 == 0 ? 0.0f : rng.Range(0.0f, 3.0f)});
                    break;
                case 2:
                    o->SetRotation(Quat::Euler(0, rng.Range(0.0f, 360.0f), 0));
                    break;
                case 3:
                    o->SetLayer(rng.Range(0, 3));
                    break;
                case 4:
                    // Only this case has to tell the reference: the others change pose or layer,
                    // which it reads afresh for each ray, and leave the enabling order as it was.
                    o->SetActive(!o->ActiveSelf());
                    if (o->ActiveSelf())
                        ref.Enable(c);
                    else
                        ref.Disable(c);
                    break;
                default:
                    o->SetPosition({0, 0, 50});
                    break;  // more ties
            }
        }
        check(round);
    }
}
