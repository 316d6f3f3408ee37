// The scene tree and the frame: lifecycle order, cloning, destruction, references.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/Animator.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Material.h"
#include "platform/Physics.h"

using namespace tints;

namespace {

std::vector<std::string> g_calls;

// Records every callback; may spawn a child component during its first Update.
class Probe final : public Behaviour<Probe> {
public:
    std::string tag = "p";
    bool spawnOnUpdate = false;
    int value = 0;

protected:
    void OnCreate() override { g_calls.push_back(tag + ".create"); }
    void OnEnable() override { g_calls.push_back(tag + ".enable"); }
    void OnFirstFrame() override { g_calls.push_back(tag + ".first"); }
    void FixedUpdate() override { g_calls.push_back(tag + ".fixed"); }
    void Update() override {
        g_calls.push_back(tag + ".update");
        if (spawnOnUpdate) {
            spawnOnUpdate = false;
            GameObject* o = GameObject::Create("spawned");
            o->AddComponent<Probe>()->tag = "s";  // OnCreate ran with tag "p"
        }
    }
    void LateUpdate() override { g_calls.push_back(tag + ".late"); }
    void OnDisable() override { g_calls.push_back(tag + ".disable"); }
    void OnDestroy() override { g_calls.push_back(tag + ".destroy"); }
};

class SceneTest : public testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    Engine engine;
};

}  // namespace

TEST_F(SceneTest, FrameOrderAndFirstFrameOfLateComers) {
    GameObject* a = GameObject::Create("a");
    Probe* p = a->AddComponent<Probe>();
    p->spawnOnUpdate = true;
    EXPECT_EQ(g_calls, (std::vector<std::string>{"p.create", "p.enable"}));
    g_calls.clear();

    engine.Frame(1.0f / 30.0f);  // two physics steps at 1/60
    // The spawned component was created inside p.update; tag was set after its OnCreate.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"p.first", "p.fixed", "p.fixed", "p.update", "p.create",
                                                 "p.enable", "p.late"}));
    g_calls.clear();
    engine.Frame(1.0f / 30.0f);
    // The late comer gets its first-frame call before any step or update of its own.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"s.first", "p.fixed", "s.fixed", "p.fixed", "s.fixed",
                                                 "p.update", "s.update", "p.late", "s.late"}));
}

TEST_F(SceneTest, TimeScaleZeroStopsPhysicsButNotFrames) {
    Probe* p = GameObject::Create("a")->AddComponent<Probe>();
    (void)p;
    Time::SetTimeScale(0);
    g_calls.clear();
    engine.Frame(1.0f / 30.0f);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "p.fixed"), 0);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "p.update"), 1);
    EXPECT_EQ(engine.time.time, 0.0);
}

TEST_F(SceneTest, PhysicsStepsFollowAccumulatedTimeAndAreCapped) {
    GameObject::Create("a")->AddComponent<Probe>();
    auto steps = [&](float dt) {
        g_calls.clear();
        engine.Frame(dt);
        return std::count(g_calls.begin(), g_calls.end(), "p.fixed");
    };
    EXPECT_EQ(steps(1.0f / 120.0f), 0);
    EXPECT_EQ(steps(1.0f / 120.0f), 1);  // the half steps add up
    EXPECT_EQ(steps(5.0f), Engine::kMaxStepsPerFrame);
    EXPECT_EQ(steps(1.0f / 60.0f), 1);  // the stall left no backlog
}

TEST_F(SceneTest, DestructionWaitsForTheEndOfTheFrame) {
    GameObject* a = GameObject::Create("a");
    a->AddComponent<Probe>();
    GameObject* child = GameObject::Create("child", a);
    child->AddComponent<Probe>()->tag = "c";
    Ref<GameObject> ra = a, rc = child;
    engine.Frame(0.01f);
    g_calls.clear();

    GameObject::Destroy(a);
    EXPECT_TRUE(ra);  // still there for the rest of the frame
    EXPECT_EQ(engine.Find("child"), child);
    engine.Frame(0.01f);
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rc);
    EXPECT_EQ(engine.Find("a"), nullptr);
    EXPECT_EQ(g_calls.back(), "c.destroy");
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "p.update"), g_calls.end());  // it lived this frame
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "c.disable"), g_calls.end());
}

TEST_F(SceneTest, CloneCopiesTheSubtreeDeeply) {
    GameObject* templ = GameObject::CreateTemplate("Road");
    templ->AddComponent<Probe>()->value = 7;
    GameObject* mesh = GameObject::Create("Road", templ);
    mesh->SetLocalScale({1, 1, 3});
    GameObject* obst = GameObject::Create("obstacle", templ);
    obst->SetActive(false);
    obst->AddComponent<BoxCollider>();
    engine.Frame(0.01f);
    EXPECT_TRUE(g_calls.empty());  // templates never run

    GameObject* parent = GameObject::Create("BG_Parent");
    GameObject* c = GameObject::Clone(*templ, {0, 0, 20}, Quat::Euler(0, 90, 0), parent);
    EXPECT_EQ(c->Name(), "Road(Clone)");
    EXPECT_EQ(c->Parent(), parent);
    EXPECT_EQ(c->Position(), Vec3(0, 0, 20));
    ASSERT_EQ(c->ChildCount(), 2);
    EXPECT_EQ(c->Child(0)->Name(), "Road");  // children keep their names
    EXPECT_EQ(c->Child(0)->LocalScale(), Vec3(1, 1, 3));
    EXPECT_FALSE(c->FindChild("obstacle")->ActiveSelf());
    EXPECT_EQ(c->GetComponent<Probe>()->value, 7);
    // Deep: changing the copy leaves the template alone.
    c->GetComponent<Probe>()->value = 9;
    c->Child(0)->SetName("renamed");
    EXPECT_EQ(templ->GetComponent<Probe>()->value, 7);
    EXPECT_EQ(templ->Child(0)->Name(), "Road");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"p.create", "p.enable"}));
    // An inactive collider of the clone is not hit until switched on.
    EXPECT_FALSE(Physics::Raycast({0, 0, 10}, {0, 0, 1}, 100));
}

TEST_F(SceneTest, ActivationDrivesEnableAndCreateOnce) {
    GameObject* a = GameObject::Create("a");
    a->SetActive(false);
    GameObject* b = GameObject::Create("b", a);
    b->AddComponent<Probe>();
    EXPECT_TRUE(g_calls.empty());  // inactive: not even created
    a->SetActive(true);
    a->SetActive(false);
    a->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"p.create", "p.enable", "p.disable", "p.enable"}));
    EXPECT_EQ(engine.Find("b"), b);
    a->SetActive(false);
    EXPECT_EQ(engine.Find("b"), nullptr);  // find sees active objects only
}

TEST_F(SceneTest, TransformsComposeThroughParents) {
    GameObject* p = GameObject::Create("p");
    p->SetPosition({0, 0, 10});
    p->SetRotation(Quat::Euler(0, 90, 0));
    GameObject* c = GameObject::Create("c", p);
    c->SetLocalPosition({0, 0, 2});
    EXPECT_EQ(c->Position(), Vec3(2, 0, 10));
    c->Translate({0, 0, 1});  // own forward is world +x
    EXPECT_EQ(c->Position(), Vec3(3, 0, 10));
    c->SetPosition({0, 5, 0});
    EXPECT_EQ(c->LocalPosition(), Vec3(10, 5, 0));
    c->SetParent(nullptr);  // keeps the world pose
    EXPECT_EQ(c->Position(), Vec3(0, 5, 0));
    EXPECT_NEAR(c->EulerAngles().y, 90, 1e-3);
    c->LookAt({0, 5, -10});
    EXPECT_EQ(c->Forward(), Vec3(0, 0, -1));
}

TEST_F(SceneTest, SceneReloadRebuildsAndKeepsPersistentObjects) {
    int builds = 0;
    engine.RegisterScene("Game", [&](Engine&) {
        ++builds;
        GameObject::Create("level")->AddComponent<Probe>();
        GameObject::CreateTemplate("t");
    });
    ASSERT_TRUE(engine.LoadSceneNow("Game"));
    GameObject* keep = GameObject::Create("ads");
    engine.KeepAcrossLoads(keep);
    Ref<GameObject> level = engine.Find("level");
    ASSERT_TRUE(level);
    EXPECT_TRUE(engine.LoadScene("Game"));
    EXPECT_TRUE(level);  // reload happens at the end of the frame
    engine.Frame(0.01f);
    EXPECT_FALSE(level);
    EXPECT_EQ(builds, 2);
    EXPECT_NE(engine.Find("level"), nullptr);
    EXPECT_EQ(engine.Find("ads"), keep);
    EXPECT_FALSE(engine.LoadScene("Nope"));
}

TEST_F(SceneTest, PostedTasksRunOnTheFrameThread) {
    int runs = 0;
    std::thread t([&] { engine.Post([&] { ++runs; }); });
    t.join();
    EXPECT_EQ(runs, 0);
    engine.Frame(0.01f);
    EXPECT_EQ(runs, 1);
}

TEST_F(SceneTest, AStepThatPausesTheGameIsTheFramesLast) {
    class Pauser final : public Behaviour<Pauser> {
    public:
        int steps = 0;

    protected:
        void FixedUpdate() override {
            if (++steps == 1) Time::SetTimeScale(0);
        }
    };
    Pauser* p = GameObject::Create("pauser")->AddComponent<Pauser>();
    engine.Frame(1.0f / 30.0f);  // two steps were owed
    EXPECT_EQ(p->steps, 1);
    Time::SetTimeScale(1);
    engine.Frame(1.0f / 60.0f);
    EXPECT_EQ(p->steps, 2);  // nothing owed from before the pause
}

namespace {
// Switches objects on or off during its first physics step.
class Toggler final : public Behaviour<Toggler> {
public:
    std::vector<std::pair<GameObject*, bool>> toggles;

protected:
    void FixedUpdate() override {
        g_calls.push_back("t.fixed");
        for (auto& [o, on] : toggles) o->SetActive(on);
        toggles.clear();
    }
};
}  // namespace

// A pass visits components in the order they joined the scene, whatever order they
// were switched on in: one switched on mid-pass runs in that pass if it comes later,
// in the next if it came earlier. Components without a hook never slow a pass but
// still get their first-frame call from it.
TEST_F(SceneTest, PassesKeepSceneOrderWhenComponentsWakeMidPass) {
    GameObject* early = GameObject::Create("early");
    early->AddComponent<Probe>()->tag = "e";
    GameObject* mover = GameObject::Create("mover");
    Toggler* t = mover->AddComponent<Toggler>();
    GameObject* late = GameObject::Create("late");
    late->AddComponent<Probe>()->tag = "l";
    GameObject* quiet = GameObject::Create("quiet");
    quiet->AddComponent<BoxCollider>();  // no frame hooks
    early->SetActive(false);
    late->SetActive(false);
    engine.Frame(1.0f / 60.0f);
    g_calls.clear();

    t->toggles = {{late, true}, {early, true}};
    engine.Frame(1.0f / 60.0f);  // one physics step
    EXPECT_EQ(g_calls, (std::vector<std::string>{"t.fixed", "l.enable", "e.enable", "l.first", "l.fixed",
                                                 "e.first", "e.update", "l.update", "e.late", "l.late"}));
    g_calls.clear();
    t->toggles = {{early, false}, {early, true}, {late, false}};
    engine.Frame(1.0f / 60.0f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"e.fixed", "t.fixed", "e.disable", "e.enable", "l.disable",
                                                 "e.update", "e.late"}));
}

namespace {
// Points at objects of its own subtree and beyond, as screen and timer parts do.
class Linker final : public Behaviour<Linker> {
public:
    std::vector<Ref<GameObject>> links;
    void RemapRefs(const CloneMap& map) override {
        for (Ref<GameObject>& r : links) map.Remap(r);
    }
};
}  // namespace

// References into the template's own subtree lead to the clone's copies (a subtree
// big enough that the lookup is more than a scan); references beyond it stay put.
TEST_F(SceneTest, CloneRemapsReferencesIntoItsOwnSubtree) {
    GameObject* outside = GameObject::Create("outside");
    GameObject* templ = GameObject::CreateTemplate("Panel");
    std::vector<GameObject*> parts;
    for (int i = 0; i < 40; ++i) {
        GameObject* row = GameObject::Create("row" + std::to_string(i), templ);
        parts.push_back(GameObject::Create("part" + std::to_string(i), row));
    }
    Linker* l = templ->AddComponent<Linker>();
    l->links = {parts[31], outside, parts[0], templ, parts[17]};

    GameObject* c = GameObject::Clone(*templ, nullptr);
    const auto& links = c->GetComponent<Linker>()->links;
    ASSERT_EQ(links.size(), 5u);
    EXPECT_EQ(links[0].Get(), c->FindChild("row31/part31"));
    EXPECT_EQ(links[1].Get(), outside);
    EXPECT_EQ(links[2].Get(), c->FindChild("row0/part0"));
    EXPECT_EQ(links[3].Get(), c);
    EXPECT_EQ(links[4].Get(), c->FindChild("row17/part17"));
    EXPECT_EQ(l->links[0].Get(), parts[31]);  // the template keeps its own
}

// Children a clone copies only on use (a road panel's obstacles) behave as if copied
// with the rest: switched on later they take the place in every pass that the clone's
// order gives them, not the place of late comers; their references among themselves
// lead to their own copies; they are there for whoever asks for them, and a child
// added goes after them; a clone of a clone that never used them has its own.
TEST_F(SceneTest, ChildrenCopiedOnUseKeepTheirPlaceInEveryPass) {
    GameObject* templ = GameObject::CreateTemplate("Panel");
    templ->AddComponent<Probe>()->tag = "r";
    GameObject* held = GameObject::Create("held", templ);
    held->SetActive(false);
    held->CopyChildrenOnUse();
    GameObject* block = GameObject::Create("block", held);
    block->AddComponent<Probe>()->tag = "b";
    GameObject* cap = GameObject::Create("cap", held);
    cap->AddComponent<Probe>()->tag = "c";
    block->AddComponent<Linker>()->links = {cap, templ};
    GameObject* inner = GameObject::Create("inner", held);
    inner->SetActive(false);
    inner->CopyChildrenOnUse();
    GameObject::Create("deep", inner)->AddComponent<Probe>()->tag = "d";
    GameObject::Create("after", templ)->AddComponent<Probe>()->tag = "a";

    GameObject* first = GameObject::Clone(*templ, nullptr);
    GameObject* second = GameObject::Clone(*first, nullptr);  // of a clone, before any use
    GameObject* third = GameObject::Clone(*templ, nullptr);
    GameObject::Create("later")->AddComponent<Probe>()->tag = "z";
    engine.Frame(1.0f / 60.0f);
    g_calls.clear();

    GameObject* h = first->FindChild("held");
    ASSERT_NE(h, nullptr);
    h->SetActive(true);
    h->FindChild("inner")->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b.create", "b.enable", "c.create", "c.enable", "d.create",
                                                 "d.enable"}));
    second->SetActive(false);
    third->SetActive(false);
    g_calls.clear();
    engine.Frame(1.0f / 60.0f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b.first", "c.first", "d.first", "r.fixed", "b.fixed", "c.fixed",
                                                 "d.fixed", "a.fixed", "z.fixed", "r.update", "b.update",
                                                 "c.update", "d.update", "a.update", "z.update", "r.late", "b.late",
                                                 "c.late", "d.late", "a.late", "z.late"}));

    const auto& links = first->FindChild("held/block")->GetComponent<Linker>()->links;
    EXPECT_EQ(links[0].Get(), first->FindChild("held/cap"));
    EXPECT_EQ(links[1].Get(), templ);  // beyond the children: left alone
    const GameObject* h2 = second->FindChild("held");
    ASSERT_EQ(h2->ChildCount(), 3);
    EXPECT_EQ(h2->Child(0)->GetComponent<Linker>()->links[0].Get(), h2->Child(1));
    EXPECT_EQ(h2->Child(2)->FindChild("deep")->GetComponent<Probe>()->tag, "d");

    GameObject* h3 = third->FindChild("held");
    GameObject::Create("extra", h3);
    std::vector<std::string> names;
    for (const auto& ch : h3->Children()) names.push_back(ch->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"block", "cap", "inner", "extra"}));
    EXPECT_EQ(held->ChildCount(), 3);  // the template keeps its own
}

// A switched-on template marked so leaves for later the switched-off children at the
// end of its list (a road panel's obstacle holders and markers): they are there for a
// look-up by name, index, path or list, in their order, and take their place in every
// pass once switched on; a child added goes after them.
TEST_F(SceneTest, SwitchedOffChildrenAtTheEndAreCopiedWhenNamed) {
    GameObject* templ = GameObject::CreateTemplate("Road");
    templ->CopyChildrenOnUse();
    GameObject::Create("mesh", templ)->AddComponent<Probe>()->tag = "m";
    for (const char* name : {"1 ", "2 ", "a"}) {
        GameObject* h = GameObject::Create(name, templ);
        h->SetActive(false);
        GameObject::Create("block", h)->AddComponent<Probe>()->tag = name;
    }
    std::vector<GameObject*> roads;
    for (int i = 0; i < 4; ++i) roads.push_back(GameObject::Clone(*templ, nullptr));
    GameObject::Create("later")->AddComponent<Probe>()->tag = "z";
    engine.Frame(1.0f / 60.0f);

    EXPECT_EQ(roads[0]->Child(0)->Name(), "mesh");
    EXPECT_EQ(roads[0]->ChildNamed("nothing"), nullptr);
    GameObject* two = roads[0]->ChildNamed("2 ");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->SiblingIndex(), 2);
    EXPECT_EQ(roads[1]->FindChild("a/block")->Parent()->SiblingIndex(), 3);
    EXPECT_EQ(roads[2]->Child(1)->Name(), "1 ");
    GameObject::Create("extra", roads[3]);
    std::vector<std::string> names;
    for (const auto& ch : roads[3]->Children()) names.push_back(ch->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"mesh", "1 ", "2 ", "a", "extra"}));

    for (GameObject* r : {roads[0], roads[1]})
        for (int i = 1; i <= 3; ++i) r->Child(i)->SetActive(true);
    for (GameObject* r : {roads[2], roads[3]}) r->SetActive(false);
    g_calls.clear();
    engine.Frame(1.0f / 60.0f);
    std::vector<std::string> updates;
    for (const std::string& call : g_calls)
        if (call.size() > 7 && call.compare(call.size() - 7, 7, ".update") == 0) updates.push_back(call);
    EXPECT_EQ(updates, (std::vector<std::string>{"m.update", "1 .update", "2 .update", "a.update", "m.update",
                                                 "1 .update", "2 .update", "a.update", "z.update"}));
}

// A bare leaf among the children left for later (a road panel's markers) is copied
// alone when named, and the rest join it in the template's order when they are needed:
// the same object stays the one asked for, a reference from a later child leads to it,
// and index, sibling index, passes, a clone of the clone and a destroyed or moved leaf
// all read as if every child had been copied at once.
TEST_F(SceneTest, ABareLeafLeftForLaterIsCopiedAloneAndKeepsItsPlace) {
    GameObject* templ = GameObject::CreateTemplate("Road");
    templ->CopyChildrenOnUse();
    GameObject::Create("mesh", templ)->AddComponent<Probe>()->tag = "m";
    std::vector<GameObject*> parts;
    for (const char* name : {"1 ", "a", "b", "2 ", "c"}) {
        GameObject* o = GameObject::Create(name, templ);
        o->SetActive(false);
        parts.push_back(o);
    }
    GameObject::Create("block", parts[0])->AddComponent<Probe>()->tag = "1";
    GameObject* block2 = GameObject::Create("block", parts[3]);
    block2->AddComponent<Probe>()->tag = "2";
    block2->AddComponent<Linker>()->links = {parts[2]};  // to the leaf "b"
    std::vector<GameObject*> roads;
    for (int i = 0; i < 4; ++i) roads.push_back(GameObject::Clone(*templ, nullptr));
    GameObject* outside = GameObject::Create("outside");
    GameObject::Create("later")->AddComponent<Probe>()->tag = "z";
    engine.Frame(1.0f / 60.0f);
    auto names = [](const GameObject& o) {
        std::vector<std::string> out;
        for (const auto& ch : o.Children()) out.push_back(ch->Name());
        return out;
    };
    const std::vector<std::string> all{"mesh", "1 ", "a", "b", "2 ", "c"};

    GameObject* c = roads[0]->ChildNamed("c");
    GameObject* b = roads[0]->ChildNamed("b");
    ASSERT_TRUE(c && b);
    EXPECT_EQ(roads[0]->ChildNamed("b"), b);
    EXPECT_EQ(roads[0]->ChildNamed("b "), nullptr);
    EXPECT_EQ(b->Parent(), roads[0]);
    b->SetActive(true);
    EXPECT_EQ(b->SiblingIndex(), 3);  // the rest are copied for it
    EXPECT_EQ(names(*roads[0]), all);
    EXPECT_EQ(roads[0]->Child(3), b);
    EXPECT_EQ(roads[0]->Child(5), c);
    EXPECT_EQ(roads[0]->FindChild("2 /block")->GetComponent<Linker>()->links[0].Get(), b);
    EXPECT_EQ(parts[2]->Parent(), templ);  // the template keeps its own

    EXPECT_EQ(roads[1]->ChildNamed("a")->Name(), "a");
    EXPECT_EQ(roads[1]->Child(1)->Name(), "1 ");
    EXPECT_EQ(roads[1]->Child(4)->Name(), "2 ");
    EXPECT_EQ(roads[1]->ChildCount(), 6);
    GameObject* copy = GameObject::Clone(*roads[2], nullptr);  // of a clone with a leaf copied alone
    roads[2]->ChildNamed("b");
    GameObject* copy2 = GameObject::Clone(*roads[2], nullptr);
    EXPECT_EQ(names(*copy), all);
    EXPECT_EQ(names(*copy2), all);
    EXPECT_EQ(copy2->FindChild("2 /block")->GetComponent<Linker>()->links[0].Get(), copy2->ChildNamed("b"));

    GameObject::Destroy(roads[3]->ChildNamed("a"));
    roads[3]->ChildNamed("c")->SetParent(outside);
    engine.Frame(1.0f / 60.0f);
    EXPECT_EQ(roads[3]->ChildNamed("a"), nullptr);
    EXPECT_EQ(names(*roads[3]), (std::vector<std::string>{"mesh", "1 ", "b", "2 "}));
    EXPECT_EQ(names(*outside), (std::vector<std::string>{"c"}));

    for (GameObject* r : {roads[0], roads[3]})
        for (const char* name : {"1 ", "2 "}) r->ChildNamed(name)->SetActive(true);
    for (GameObject* r : {roads[1], roads[2], copy, copy2}) r->SetActive(false);
    g_calls.clear();
    engine.Frame(1.0f / 60.0f);
    std::vector<std::string> updates;
    for (const std::string& call : g_calls)
        if (call.size() > 7 && call.compare(call.size() - 7, 7, ".update") == 0) updates.push_back(call);
    EXPECT_EQ(updates, (std::vector<std::string>{"m.update", "1.update", "2.update", "m.update", "1.update",
                                                 "2.update", "z.update"}));
}

// A template's child destroyed while copies still wait to copy theirs is left out of
// them; the leaves a copy took alone before and after that stay the ones it holds, each in
// the place of the template child it copies (by index they would have swapped or been lost).
TEST_F(SceneTest, LeavesCopiedAloneStayWhenTheirTemplateLosesAChild) {
    GameObject* templ = GameObject::CreateTemplate("Road");
    templ->CopyChildrenOnUse();
    GameObject::Create("mesh", templ)->AddComponent<Probe>()->tag = "m";
    std::vector<GameObject*> parts;
    for (const char* name : {"a", "b", "c"}) {
        parts.push_back(GameObject::Create(name, templ));
        parts.back()->SetActive(false);
    }
    GameObject* road = GameObject::Clone(*templ, nullptr);
    engine.Frame(1.0f / 60.0f);
    GameObject* b = road->ChildNamed("b");
    ASSERT_NE(b, nullptr);
    GameObject::Destroy(parts[0]);
    engine.Frame(1.0f / 60.0f);
    GameObject* c = road->ChildNamed("c");  // now where "b" was taken from
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, b);
    EXPECT_EQ(road->ChildNamed("b"), b);
    ASSERT_EQ(road->ChildCount(), 3);
    EXPECT_EQ(road->Child(1), b);
    EXPECT_EQ(road->Child(2), c);
    EXPECT_EQ(b->Parent(), road);
    EXPECT_EQ(c->Parent(), road);
}

// Switching a tree off reaches every live component below, however deep, and skips
// nothing: including the one case where a switched-off object still holds live parts,
// an object switched off while it waits for destruction.
TEST_F(SceneTest, DeactivationReachesEveryLivePartBelow) {
    GameObject* root = GameObject::Create("root");
    GameObject* on = GameObject::Create("on", root);
    on->AddComponent<Probe>()->tag = "on";
    GameObject* off = GameObject::Create("off", root);
    off->SetActive(false);
    GameObject::Create("deep", off)->AddComponent<Probe>()->tag = "never";
    GameObject* doomed = GameObject::Create("doomed", root);
    GameObject::Create("inner", doomed)->AddComponent<Probe>()->tag = "inner";
    engine.Frame(0.01f);
    g_calls.clear();

    GameObject::Destroy(doomed);
    doomed->SetActive(false);  // waiting for destruction: its parts stay live
    EXPECT_TRUE(g_calls.empty());
    root->SetActive(false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"on.disable", "inner.disable"}));
    engine.Frame(0.01f);
    EXPECT_EQ(g_calls.back(), "inner.destroy");
}

// A destroyed clone reads as absent at once and stays so while its memory goes back
// over the next frames, whatever still refers to its parts; a long track goes back
// within a bounded number of frames.
TEST_F(SceneTest, DestroyedClonesStayAbsentWhileTheirMemoryGoesBack) {
    GameObject* templ = GameObject::CreateTemplate("Row");
    for (int i = 0; i < 8; ++i) GameObject::Create("piece", templ)->AddComponent<Probe>();
    GameObject* track = GameObject::Create("track");
    for (int i = 0; i < 2000; ++i) GameObject::Clone(*templ, {0, 0, float(i)}, Quat::Identity(), track);
    Ref<GameObject> firstPiece = track->Child(0)->Child(0);
    Ref<Probe> lastProbe = track->Child(1999)->Child(7)->GetComponent<Probe>();
    Ref<GameObject> rtrack = track;
    engine.Frame(0.01f);

    GameObject::Destroy(track);
    engine.Frame(0.01f);
    for (int f = 0; f < 10; ++f) {
        EXPECT_FALSE(rtrack);
        EXPECT_FALSE(firstPiece);
        EXPECT_FALSE(lastProbe);
        engine.Frame(0.01f);
    }
    EXPECT_EQ(lastProbe.Weak().use_count(), 0);  // freed, not merely marked
    EXPECT_EQ(firstPiece.Weak().use_count(), 0);
}

// A clone's lists (children, components, a renderer's materials) are made in its arena;
// grown later they move to the heap and give their room back, so a copy that keeps
// growing never swells its arena, and the arena goes with the last thing in it. The
// sanitizer build sees a list freed to the wrong place, or an arena left behind.
TEST_F(SceneTest, AClonesListsStartInItsArenaAndGrowOnTheHeap) {
    CloneArena* arena = CloneArena::Open();
    std::vector<int, PieceAllocator<int>> grows{PieceAllocator<int>(arena)}, stays{PieceAllocator<int>(arena)};
    grows.assign(4, 1);
    stays.assign(2, 3);
    EXPECT_TRUE(arena->Holds(grows.data()));
    const auto copy = grows;
    EXPECT_FALSE(arena->Holds(copy.data()));  // a copy of a list is the heap's
    arena->Finish();
    grows.assign(64, 2);
    EXPECT_FALSE(arena->Holds(grows.data()));
    EXPECT_TRUE(arena->Holds(stays.data()));  // still alive for what it holds

    GameObject* templ = GameObject::CreateTemplate("Row");
    GameObject::Create("piece", templ)->AddComponent<MeshRenderer>(MeshKind::Box, std::make_shared<Material>());
    GameObject* row = GameObject::Clone(*templ, nullptr);
    Ref<GameObject> piece = row->Child(0);
    for (int i = 0; i < 40; ++i) GameObject::Create("late", row)->AddComponent<Probe>();
    for (int i = 0; i < 10; ++i) piece->AddComponent<Probe>();
    piece->GetComponent<MeshRenderer>()->SetSharedMaterials({std::make_shared<Material>(), std::make_shared<Material>()});
    EXPECT_EQ(row->ChildCount(), 41);
    EXPECT_EQ(piece->Components().size(), 11u);
    engine.Frame(0.01f);
    GameObject::Destroy(row);
    for (int f = 0; f < 3; ++f) engine.Frame(0.01f);
    EXPECT_EQ(piece.Weak().use_count(), 0);
}

// A renderer's own copies are made on spares set aside ahead, equal to what they copy;
// when the renderer dies they wait again, and the next renderer's copy keeps nothing of
// what the last one wrote.
TEST_F(SceneTest, ARenderersOwnCopiesComeFromSparesAndGoBackWhenItDies) {
    Material::KeepSpareInstances(2);
    MaterialRef glow = Material::Make("Glow", Color{1, 0, 0, 1});
    glow->SetColor("_EmissionColor", Color{0.2f, 0.1f, 0, 1});
    glow->SetFloat("_Glossiness", 0.5f);
    glow->SetTextureOffset("_MainTex", {0, 0.25f});
    MaterialRef tint = Material::Make("Tint", Color{0, 1, 0, 1});
    GameObject* arch = GameObject::Create("arch");
    auto* mr = arch->AddComponent<MeshRenderer>(MeshKind::Arch, glow);
    mr->SetSharedMaterials({glow, tint});

    const MaterialList& own = mr->Materials();
    EXPECT_EQ(Material::SpareInstances(), 0);
    ASSERT_EQ(own.size(), 2u);
    ASSERT_NE(own[0], glow);
    EXPECT_EQ(own[0]->name, "Glow (Instance)");
    EXPECT_EQ(own[0]->GetColor(), glow->GetColor());
    EXPECT_EQ(own[0]->GetColor("_EmissionColor"), glow->GetColor("_EmissionColor"));
    EXPECT_EQ(own[0]->GetFloat("_Glossiness"), 0.5f);
    EXPECT_EQ(own[0]->GetTextureOffset(), (Vec2{0, 0.25f}));
    EXPECT_EQ(own[1]->name, "Tint (Instance)");
    own[1]->SetColor("_Emmision", Color{1, 1, 1, 1});
    EXPECT_FALSE(tint->HasColor("_Emmision")) << "the asset is untouched";
    own[0]->SetColor(Color{0, 0, 1, 1});
    EXPECT_EQ(mr->Material()->GetColor(), (Color{0, 0, 1, 1})) << "made once";
    mr->SetSharedMaterial(glow);
    EXPECT_EQ(mr->Material()->GetColor(), glow->GetColor()) << "a shared material set again is copied again";

    GameObject::Destroy(arch);
    for (int i = 0; i < 3; ++i) engine.Frame(0.01f);
    EXPECT_EQ(Material::SpareInstances(), 2);
    auto* next = GameObject::Create("next")->AddComponent<MeshRenderer>(MeshKind::Box, tint);
    const MaterialRef m = next->Material();
    EXPECT_EQ(m->name, "Tint (Instance)");
    EXPECT_EQ(m->GetColor(), tint->GetColor());
    EXPECT_FALSE(m->HasColor("_Emmision"));
    EXPECT_FALSE(m->HasFloat("_Glossiness"));
    EXPECT_EQ(Material::SpareInstances(), 1);
    Material::KeepSpareInstances(0);
}

// A culled animator leaves an unseen object's pose alone yet keeps its state's time:
// seen again, or cross-faded while unseen, it poses exactly as one that never stopped.
TEST_F(SceneTest, CulledAnimatorsPoseAsTheirTwinOnceSeenOrChanged) {
    auto ctrl = std::make_shared<AnimatorController>();
    AnimState spin;
    spin.name = "spin";
    spin.length = 1.3f;
    spin.sample = [](GameObject& o, float t, float w) {
        Vec3 p = o.LocalPosition();
        o.SetLocalPosition(p + (Vec3{0, std::sin(t * 4.8f), t} - p) * w);
        o.SetLocalEulerAngles({0, t * 277, 0});
    };
    ctrl->Add(spin);
    AnimState pick = spin;
    pick.name = "pick";
    pick.loop = false;
    ctrl->Add(pick);
    GameObject* camObj = GameObject::Create("cam");
    camObj->AddComponent<Camera>()->farClip = 50;
    std::vector<GameObject*> parts;
    for (bool culled : {false, true}) {
        GameObject* holder = GameObject::Create("holder");
        holder->SetPosition({culled ? 0.5f : -0.5f, 0, 200});
        GameObject* body = GameObject::Create("body", holder);
        auto* a = body->AddComponent<Animator>(ctrl, "spin");
        if (culled) a->culling = Animator::Culling::CullUpdateTransforms;
        parts.push_back(body);
    }
    auto samePose = [&] {
        return parts[0]->LocalPosition() == parts[1]->LocalPosition() &&
               parts[0]->LocalRotation().y == parts[1]->LocalRotation().y &&
               parts[0]->LocalRotation().w == parts[1]->LocalRotation().w;
    };
    for (int f = 0; f < 20; ++f) engine.Frame(1.0f / 30.0f);
    EXPECT_NE(parts[0]->LocalPosition(), parts[1]->LocalPosition());  // unseen: left alone

    camObj->SetPosition({0, 0, 180});  // in view
    engine.Frame(1.0f / 30.0f);
    EXPECT_TRUE(samePose());

    camObj->SetPosition({0, 0, 0});
    for (int f = 0; f < 7; ++f) engine.Frame(1.0f / 30.0f);
    for (GameObject* p : parts) p->GetComponent<Animator>()->CrossFade("pick", 0.3f);
    for (int f = 0; f < 5; ++f) {
        engine.Frame(1.0f / 30.0f);
        EXPECT_TRUE(samePose()) << "fade frame " << f;  // both blend from the same pose
    }
}

// A clip that ends where the camera cannot see reaches its end pose once seen; one on
// the screen's canvas, which the camera never sees, must reach it at once: left at the
// frame before its end, a fading popup stays half shown.
TEST_F(SceneTest, AFinishedClipBehindTheCameraEndsOnItsLastPoseWhereTheCameraDoesNotJudge) {
    auto ctrl = std::make_shared<AnimatorController>();
    AnimState fade;
    fade.name = "fade";
    fade.length = 0.3f;
    fade.loop = false;
    fade.sample = [](GameObject& o, float t, float) { o.SetLocalPosition({0, t, 0}); };
    ctrl->Add(fade);
    GameObject* camObj = GameObject::Create("cam");
    camObj->AddComponent<Camera>()->farClip = 50;
    const struct {
        Animator::Culling culling;
        bool endsAtOnce;
    } cases[] = {
        {Animator::Culling::AlwaysAnimate, true},
        {Animator::Culling::CullWhereNothingDraws, true},
        {Animator::Culling::CullUpdateTransforms, false},  // caught up when seen
    };
    std::vector<GameObject*> parts;
    for (const auto& c : cases) {
        GameObject* holder = GameObject::Create("holder");
        holder->SetPosition({0, 0, -300});  // behind the camera, as canvas positions are
        GameObject* body = GameObject::Create("body", holder);
        body->AddComponent<Animator>(ctrl, "fade")->culling = c.culling;
        parts.push_back(body);
    }
    for (int f = 0; f < 20; ++f) engine.Frame(1.0f / 30.0f);
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(parts[i]->LocalPosition().y == fade.length, cases[i].endsAtOnce) << "case " << i;
}

// Where nothing draws, a culling animator poses nothing even in full view, yet plays
// its states as a posing one does: same clock, same transitions, same entries.
TEST_F(SceneTest, WhereNothingDrawsACullingAnimatorPlaysItsStatesButNeverPoses) {
    engine.sceneDrawn = false;
    auto ctrl = std::make_shared<AnimatorController>();
    AnimState rise;
    rise.name = "rise";
    rise.length = 0.5f;
    rise.loop = false;
    rise.sample = [](GameObject& o, float t, float) { o.SetLocalPosition({0, t, 0}); };
    rise.transitions.push_back({"spin", 0.2f, true, nullptr});
    ctrl->Add(rise);
    AnimState spin;
    spin.name = "spin";
    spin.length = 1.3f;
    spin.sample = [](GameObject& o, float t, float) { o.SetLocalEulerAngles({0, t * 277, 0}); };
    ctrl->Add(spin);
    GameObject* camObj = GameObject::Create("cam");
    camObj->AddComponent<Camera>();
    camObj->SetPosition({0, 0, -5});
    std::vector<Animator*> twins;
    for (bool culled : {false, true}) {
        GameObject* body = GameObject::Create("body");  // straight ahead of the camera
        auto* a = body->AddComponent<Animator>(ctrl, "rise");
        if (culled) a->culling = Animator::Culling::CullUpdateTransforms;
        twins.push_back(a);
    }
    const float dts[] = {1.0f / 30, 1.0f / 60, 0.05f};
    for (int f = 0; f < 45; ++f) engine.Frame(dts[f % 3]);
    for (Animator* a : twins) EXPECT_EQ(a->CurrentState(), "spin");
    EXPECT_TRUE(engine.IsAsleep(twins[1]));  // settled in a loop with nowhere to go
    EXPECT_EQ(twins[0]->EnterCount(), twins[1]->EnterCount());
    EXPECT_EQ(twins[0]->StateTime(), twins[1]->StateTime());
    for (Animator* a : twins) a->CrossFade("rise", 0.1f);
    EXPECT_FALSE(engine.IsAsleep(twins[1]));
    for (int f = 0; f < 10; ++f) engine.Frame(dts[f % 3]);
    EXPECT_EQ(twins[0]->StateTime(), twins[1]->StateTime());
    EXPECT_NE(twins[0]->Object().LocalPosition(), Vec3{});
    EXPECT_EQ(twins[1]->Object().LocalPosition(), Vec3{});
    EXPECT_EQ(twins[1]->Object().LocalRotation().w, 1.0f);
}

// An animator with nothing to pose and nowhere to go sleeps, in a drawn scene too (so
// does one whose clip has posed the end it holds); a call that reads or changes its
// state wakes it with the clock of a twin that never slept.
TEST_F(SceneTest, AnAnimatorWithNothingToPoseSleepsUntilAsked) {
    std::vector<Animator*> twins;
    for (bool posesIdle : {true, false}) {
        auto ctrl = std::make_shared<AnimatorController>();
        AnimState idle;
        idle.name = "idle";
        idle.speed = 1.3f;
        if (posesIdle) idle.sample = [](GameObject&, float, float) {};  // keeps it awake
        ctrl->Add(idle);
        AnimState wave;
        wave.name = "wave";
        wave.length = 0.4f;
        wave.loop = false;
        wave.sample = [](GameObject& o, float t, float) { o.SetLocalScale({1, 1 + t, 1}); };
        wave.holdsEndPose = !posesIdle;
        ctrl->Add(wave);
        twins.push_back(GameObject::Create("pad")->AddComponent<Animator>(ctrl, "idle"));
    }
    const float dts[] = {1.0f / 30, 1.0f / 60, 0.05f};
    for (int f = 0; f < 40; ++f) engine.Frame(dts[f % 3]);
    EXPECT_FALSE(engine.IsAsleep(twins[0]));
    EXPECT_TRUE(engine.IsAsleep(twins[1]));
    EXPECT_EQ(twins[0]->StateTime(), twins[1]->StateTime());  // asked while asleep
    for (int f = 0; f < 40; ++f) engine.Frame(dts[f % 3]);
    for (Animator* a : twins) a->Play("wave");
    for (int f = 0; f < 5; ++f) engine.Frame(dts[f % 3]);
    EXPECT_FALSE(engine.IsAsleep(twins[1]));  // a clip to pose
    EXPECT_EQ(twins[0]->Object().LocalScale(), twins[1]->Object().LocalScale());
    EXPECT_EQ(twins[0]->StateTime(), twins[1]->StateTime());
    for (int f = 0; f < 20; ++f) engine.Frame(dts[f % 3]);
    EXPECT_TRUE(engine.IsAsleep(twins[1]));  // played through: its end pose stands
    EXPECT_EQ(twins[1]->Object().LocalScale(), Vec3(1, 1.4f, 1));
    EXPECT_EQ(twins[0]->Object().LocalScale(), twins[1]->Object().LocalScale());
    EXPECT_EQ(twins[0]->StateTime(), twins[1]->StateTime());
}

// Setting the pose an object has already leaves its world matrix alone, but the
// same value means the same bits: a zero of the other sign reaches the matrix.
TEST_F(SceneTest, ASignedZeroIsAChangeOfPose) {
    GameObject* o = GameObject::Create("o");
    o->SetLocalPosition({0, 2, 3});
    EXPECT_FALSE(std::signbit(o->Position().x));
    o->SetLocalPosition({-0.0f, 2, 3});
    EXPECT_TRUE(std::signbit(o->Position().x));
    GameObject* c = GameObject::Create("c", o);
    c->SetLocalPosition({1, 0, 0});
    EXPECT_EQ(c->Position(), Vec3(1, 2, 3));
    o->SetLocalScale({1, 1, 1});  // as it was
    o->SetLocalPosition({0, 0, 1});
    EXPECT_EQ(c->Position(), Vec3(1, 0, 1));
}

// Clearing for the process's exit gives the scene the same last hooks as a clear (a
// hook may save); only the memory is left to the exit.
TEST_F(SceneTest, ClearingForExitRunsTheLastHooksOfAClear) {
    for (const bool forExit : {false, true}) {
        SCOPED_TRACE(forExit ? "ClearForExit" : "Clear");
        g_calls.clear();
        GameObject* templ = GameObject::CreateTemplate("Row");
        GameObject::Create("piece", templ)->AddComponent<Probe>()->tag = "t";
        GameObject* root = GameObject::Create("root");
        root->AddComponent<Probe>()->tag = "r";
        GameObject::Clone(*templ, {}, Quat::Identity(), root);
        Ref<Probe> probe = root->GetComponent<Probe>();
        Ref<GameObject> doomed = GameObject::Create("doomed");
        engine.Frame(0.01f);
        g_calls.clear();
        GameObject::Destroy(doomed.Get());  // asked for, not yet done

        if (forExit)
            engine.ClearForExit();
        else
            engine.Clear();
        EXPECT_EQ(g_calls, (std::vector<std::string>{"r.disable", "t.disable", "r.destroy", "t.destroy"}));
        EXPECT_FALSE(probe);
        EXPECT_FALSE(doomed);
        EXPECT_TRUE(engine.Roots().empty());
        EXPECT_TRUE(engine.Templates().empty());
        // Only the exit keeps the memory.
        EXPECT_EQ(probe.Weak().expired(), !forExit);
    }
}

namespace {
// Acts only while the focus is within 5 along z and sleeps otherwise, as a track piece
// waiting for the pair does.
class Watcher final : public Behaviour<Watcher> {
public:
    Ref<GameObject> focus;
    std::string tag;

protected:
    void Update() override {
        if (!focus) return;
        const float z = Object().Position().z;
        if (std::fabs(focus->Position().z - z) <= 5) {
            g_calls.push_back(tag);
            return;
        }
        Engine::Current().SleepUntilNear(this, *focus, z - 5, z + 5);
    }
};
// Moves the focus in its Update when told to.
class Mover final : public Behaviour<Mover> {
public:
    GameObject* focus = nullptr;
    float to = 0;
    bool go = false;

protected:
    void Update() override {
        if (!go) return;
        go = false;
        focus->SetPosition({0, 0, to});
        g_calls.push_back("moved");
    }
};
}  // namespace

// Sleepers cost nothing while the focus is away and miss nothing when it comes: one
// whose turn is still to come joins the very pass in which the focus moved.
TEST_F(SceneTest, SleepersWakeInTheirTurnWhenTheFocusComes) {
    GameObject* focus = GameObject::Create("pair");
    auto watcher = [&](const char* tag, float z) {
        GameObject* o = GameObject::Create(tag);
        o->SetPosition({0, 0, z});
        Watcher* w = o->AddComponent<Watcher>();
        w->focus = focus;
        w->tag = tag;
        return w;
    };
    Watcher* early = watcher("early", 100);
    Mover* mover = GameObject::Create("mover")->AddComponent<Mover>();
    mover->focus = focus;
    Watcher* late = watcher("late", 100);
    Watcher* far = watcher("far", 300);
    engine.Frame(0.01f);
    for (Watcher* w : {early, late, far}) EXPECT_TRUE(engine.IsAsleep(w));
    g_calls.clear();

    mover->to = 98;
    mover->go = true;
    engine.Frame(0.01f);
    // "early" had its turn before the move: it wakes for the next pass.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"moved", "late"}));
    g_calls.clear();
    engine.Frame(0.01f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"early", "late"}));
    EXPECT_TRUE(engine.IsAsleep(far));

    // Switched off and on again, a sleeper is simply awake; a focus that dies wakes all.
    far->Object().SetActive(false);
    far->Object().SetActive(true);
    EXPECT_FALSE(engine.IsAsleep(far));
    engine.Frame(0.01f);
    EXPECT_TRUE(engine.IsAsleep(far));
    GameObject::Destroy(focus);
    engine.Frame(0.01f);
    engine.Frame(0.01f);
    EXPECT_FALSE(engine.IsAsleep(far));
}

// A culled animator far along the track sleeps, and its clock comes back exactly as
// that of a twin that never slept, however long it slept.
TEST_F(SceneTest, SleepingAnimatorsKeepTheirClockExact) {
    auto ctrl = std::make_shared<AnimatorController>();
    AnimState spin;
    spin.name = "spin";
    spin.length = 1.3f;
    spin.speed = 1.7f;
    spin.sample = [](GameObject& o, float t, float) { o.SetLocalEulerAngles({0, t * 277, 0}); };
    ctrl->Add(spin);
    GameObject* camObj = GameObject::Create("cam");
    camObj->AddComponent<Camera>()->farClip = 50;
    std::vector<Animator*> twins;
    for (bool culled : {false, true}) {
        GameObject* body = GameObject::Create("body");
        body->SetPosition({0, 0, 900});
        auto* a = body->AddComponent<Animator>(ctrl, "spin");
        a->speed = 0.9f;
        if (culled) a->culling = Animator::Culling::CullUpdateTransforms;
        twins.push_back(a);
    }
    const float dts[] = {1.0f / 30, 1.0f / 60, 0.05f, 1.0f / 30};
    for (int f = 0; f < 400; ++f) engine.Frame(dts[f % 4]);
    EXPECT_TRUE(engine.IsAsleep(twins[1]));
    EXPECT_EQ(twins[0]->StateTime(), twins[1]->StateTime());  // asked while asleep
    for (int f = 0; f < 300; ++f) engine.Frame(dts[f % 3]);
    camObj->SetPosition({0, 0, 880});  // the camera comes: it wakes and poses
    for (int f = 0; f < 3; ++f) engine.Frame(dts[f % 4]);
    EXPECT_FALSE(engine.IsAsleep(twins[1]));
    EXPECT_EQ(twins[0]->StateTime(), twins[1]->StateTime());
    EXPECT_EQ(twins[0]->Object().LocalRotation().y, twins[1]->Object().LocalRotation().y);
}

// An animator whose frames only add to its clock sleeps until something asks: a state
// that poses nothing, a finished clip, any state where nothing draws the scene, and
// unseen far along the track. Woken, however long it slept, it reads the clock of a
// twin kept awake (a transition that never fires keeps it so), switched off and on
// again meanwhile or not, and a state played on one layer leaves the other layer's
// clock as the twin's.
TEST_F(SceneTest, AnimatorsThatOnlyCountTimeSleepUntilAsked) {
    auto ctrl = std::make_shared<AnimatorController>();
    ctrl->layerCount = 2;
    AnimState still;
    still.name = "still";
    still.speed = 1.3f;
    ctrl->Add(still);
    AnimState spin;
    spin.name = "spin";
    spin.length = 1.3f;
    spin.sample = [](GameObject& o, float t, float) { o.SetLocalEulerAngles({0, t * 277, 0}); };
    ctrl->Add(spin);
    AnimState once = spin;
    once.name = "once";
    once.length = 0.2f;
    once.loop = false;
    ctrl->Add(once);
    auto awake = std::make_shared<AnimatorController>(*ctrl);
    for (AnimState& s : awake->states) s.transitions.push_back({"spin", 0, false, [](const Animator&) { return false; }});

    GameObject* camObj = GameObject::Create("cam");
    camObj->AddComponent<Camera>()->farClip = 50;
    const struct {
        const char* state;
        bool drawn, culling;
        float z;
    } cases[] = {
        {"still", true, false, 5}, {"spin", false, true, 5}, {"once", false, true, 5}, {"once", true, true, 900},
    };
    const float dts[] = {1.0f / 30, 1.0f / 60, 0.05f, 1.0f / 30};
    for (const auto& c : cases) {
        engine.sceneDrawn = c.drawn;
        Animator* twins[2];
        for (int k = 0; k < 2; ++k) {
            GameObject* body = GameObject::Create("body");
            body->SetPosition({0, 0, c.z});
            twins[k] = body->AddComponent<Animator>(k == 0 ? awake : ctrl, c.state);
            twins[k]->Play(c.state, 1);
            if (c.culling) twins[k]->culling = Animator::Culling::CullUpdateTransforms;
        }
        for (int f = 0; f < 500; ++f) engine.Frame(dts[f % 4]);
        EXPECT_FALSE(engine.IsAsleep(twins[0])) << c.state;
        EXPECT_TRUE(engine.IsAsleep(twins[1])) << c.state << " drawn " << c.drawn;
        for (Animator* a : twins) a->Object().SetActive(false);  // the clocks stop
        for (int f = 0; f < 50; ++f) engine.Frame(dts[f % 4]);
        for (Animator* a : twins) a->Object().SetActive(true);
        for (int f = 0; f < 90; ++f) engine.Frame(dts[f % 4]);
        for (Animator* a : twins) a->Play("spin");
        for (int f = 0; f < 3; ++f) engine.Frame(dts[f % 3]);
        EXPECT_EQ(twins[0]->StateTime(1), twins[1]->StateTime(1)) << c.state;
        EXPECT_EQ(twins[0]->StateTime(0), twins[1]->StateTime(0)) << c.state;
        for (Animator* a : twins) GameObject::Destroy(&a->Object());
    }
}
