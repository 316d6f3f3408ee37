// Ray tests and physics bodies.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Physics.h"

using namespace tints;

namespace {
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
    auto hit = Physics::Raycast({0, 0, 0}, {0, 0, 1}, 20, LayerBit(1));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Name(), "near");
    EXPECT_NEAR(hit->distance, 4.5f, 1e-5f);
    EXPECT_EQ(hit->point, Vec3(0, 0, 4.5f));
    EXPECT_EQ(hit->normal, Vec3(0, 0, -1));
    EXPECT_EQ(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 20, LayerBit(2))->Name(), "other_layer");
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 4, LayerBit(1)));  // too short
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, -1}, 20));               // behind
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
    EXPECT_NEAR(hit->distance, 3, 1e-4f);
    GameObject* s = GameObject::Create("ball");
    s->SetPosition({0, -10, 0});
    s->SetLocalScale({2, 2, 2});
    s->AddComponent<SphereCollider>(0.5f);
    auto down = Physics::Raycast({0, 0, 0}, {0, -1, 0}, 20);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->Name(), "ball");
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
    EXPECT_NEAR(o->Position().z, 60, 1e-2f);
    EXPECT_LT(o->Position().y, -4);
}
