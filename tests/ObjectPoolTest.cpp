// Pooled copies: taken again they start over like fresh clones, and nothing of their
// last use leaks into the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Animator.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ObjectPool.h"

using namespace tints;

namespace {

std::vector<std::string> g_calls;

// Removes its object after a delay, as the game's effects do; records its life.
class Fuse final : public Behaviour<Fuse> {
public:
    float delay = 0.1f;
    int uses = 0;  // runtime state: must not survive into the next take

protected:
    void OnCreate() override { g_calls.push_back("create"); }
    void OnEnable() override { g_calls.push_back("enable"); }
    void OnFirstFrame() override {
        g_calls.push_back("first " + std::to_string(++uses));
        Invoke("Go", [this] { GameObject::Destroy(&Object()); }, delay);
    }
    void OnDisable() override { g_calls.push_back("disable"); }
    void OnDestroy() override { g_calls.push_back("destroy"); }
};

class ObjectPoolTest : public testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        templ = GameObject::CreateTemplate("fx");
        templ->AddComponent<Fuse>();
        GameObject* child = GameObject::Create("part", templ);
        child->SetLocalPosition(Vec3{0, 1, 0});
        parent = GameObject::Create("parent");
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.0f / 30.0f);
    }
    Engine engine;
    GameObject* templ = nullptr;
    GameObject* parent = nullptr;
    ObjectPool pool;
};

}  // namespace

TEST_F(ObjectPoolTest, ACopyComesBackAndStartsOverAsAFreshClone) {
    pool.Fill(*templ, 1, parent);
    GameObject* a = pool.Take(*templ, Vec3{5, 0, 0}, Quat::Identity(), parent);
    Ref<GameObject> first(a);
    EXPECT_EQ(a->Name(), "fx(Clone)");
    EXPECT_EQ(a->Position(), (Vec3{5, 0, 0}));
    // The game moves a part and renames it; the next take must not see that.
    a->Child(0)->SetLocalPosition(Vec3{9, 9, 9});
    a->Child(0)->SetActive(false);
    a->SetName("renamed");
    Frames(6);  // the fuse burns: Destroy brings it back
    EXPECT_FALSE(first) << "a copy waiting in the pool reads as destroyed";
    EXPECT_EQ(pool.Waiting(), 1);
    EXPECT_EQ(parent->ChildCount(), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create", "enable", "first 1", "disable", "destroy"}));

    g_calls.clear();
    GameObject* b = pool.Take(*templ, Vec3{7, 0, 0}, Quat::Identity(), parent);
    EXPECT_EQ(b, a) << "the same copy, used again";
    EXPECT_EQ(pool.Waiting(), 0);
    EXPECT_EQ(b->Name(), "fx(Clone)");
    EXPECT_EQ(b->Position(), (Vec3{7, 0, 0}));
    EXPECT_EQ(b->Child(0)->LocalPosition(), (Vec3{0, 1, 0}));
    EXPECT_TRUE(b->Child(0)->ActiveSelf());
    Frames(6);
    // OnCreate and OnFirstFrame ran again, and the delayed call fired again.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create", "enable", "first 2", "disable", "destroy"}));
    EXPECT_EQ(pool.Waiting(), 1);
}

TEST_F(ObjectPoolTest, CopiesDestroyedWithTheirParentAreMadeUpAndADryPoolClones) {
    pool.Fill(*templ, 2, parent);
    GameObject* a = pool.Take(*templ, parent);
    GameObject* b = pool.Take(*templ, parent);
    GameObject* c = pool.Take(*templ, parent);  // none left: a fresh clone that joins the pool
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    // The parent goes with everything under it: those copies are gone for good.
    GameObject::Destroy(parent);
    Frames(1);
    EXPECT_EQ(pool.Waiting(), 0);
    GameObject* parent2 = GameObject::Create("parent2");
    pool.Fill(*templ, 2, parent2);
    EXPECT_EQ(pool.Waiting(), 2);
    GameObject* d = pool.Take(*templ, parent2);
    EXPECT_EQ(d->Parent(), parent2);
    EXPECT_FALSE(d->IsDestroyed());
}

TEST_F(ObjectPoolTest, AChangedCopyIsLetGoAndAnAnimatorReplaysItsDefaultState) {
    auto controller = std::make_shared<AnimatorController>();
    AnimState rise;
    rise.name = "rise";
    rise.loop = false;
    controller->Add(rise);
    AnimState other;
    other.name = "other";
    controller->Add(other);
    GameObject* animated = GameObject::CreateTemplate("anim");
    animated->AddComponent<Animator>(controller, "rise");

    GameObject* a = pool.Take(*animated, parent);
    auto* anim = a->GetComponent<Animator>();
    Frames(2);
    anim->Play("other");
    GameObject::Destroy(a);
    Frames(1);
    ASSERT_EQ(pool.Waiting(), 1);
    GameObject* b = pool.Take(*animated, parent);
    ASSERT_EQ(b, a);
    EXPECT_EQ(b->GetComponent<Animator>()->CurrentState(), "rise");
    EXPECT_FLOAT_EQ(b->GetComponent<Animator>()->StateTime(), 0);

    // A part added during its use: the copy no longer matches its template.
    b->AddComponent<Fuse>();
    GameObject::Destroy(b);
    Frames(1);
    EXPECT_EQ(pool.Waiting(), 0);
    EXPECT_NE(pool.Take(*animated, parent), b);
}

// A take-once pool holds clones made ahead: a taken copy starts as a fresh clone, keeps
// its runtime state to the end, and is destroyed for good; the next Fill makes a new one.
TEST_F(ObjectPoolTest, ATakeOncePoolHandsOverFreshCopiesThatDieForGood) {
    pool.TakeOnce();
    pool.Fill(*templ, 1, parent);
    GameObject* a = pool.Take(*templ, parent);
    Ref<GameObject> first(a);
    EXPECT_EQ(a->Name(), "fx(Clone)");
    EXPECT_EQ(pool.Waiting(), 0);
    Frames(6);  // the fuse burns
    EXPECT_FALSE(first);
    EXPECT_EQ(first.Weak().use_count(), 0) << "freed, not kept by the pool";
    EXPECT_EQ(pool.Waiting(), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create", "enable", "first 1", "disable", "destroy"}));

    pool.Fill(*templ, 1, parent);
    EXPECT_EQ(pool.Waiting(), 1);
    g_calls.clear();
    GameObject* b = pool.Take(*templ, parent);
    EXPECT_EQ(pool.Take(*templ, parent)->Name(), "fx(Clone)") << "a dry pool clones";
    Frames(1);
    EXPECT_EQ(b->GetComponent<Fuse>()->uses, 1) << "a new copy, not the last one again";
}
