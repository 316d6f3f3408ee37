// One frame of a scene shaped like a level: a few hundred track objects with
// colliders, components ticking every physics step, and forward ray tests.
#include <benchmark/benchmark.h>

#include "platform/Engine.h"
#include "platform/Physics.h"

using namespace tints;

namespace {

class Mover final : public Behaviour<Mover> {
public:
    int hits = 0;

protected:
    void FixedUpdate() override {
        Object().Translate({0, 0, 0.02f});
        Vec3 p = Object().Position();
        for (float side : {-1.0f, 1.0f})
            if (Physics::Raycast(p + Vec3{side, 0.5f, 0}, {0, 0, 1}, 1.0f, LayerBit(1))) ++hits;
        if (Physics::Raycast(p + Vec3{0, 1, 0}, {0, -1, 0}, 2.0f, LayerBit(2))) ++hits;
    }
};

void BuildTrack(int panels) {
    GameObject* parent = GameObject::Create("BG_Parent");
    for (int i = 0; i < panels; ++i) {
        GameObject* panel = GameObject::Create("panel", parent);
        panel->SetPosition({0, 0, i * 10.0f});
        GameObject* road = GameObject::Create("road", panel);
        road->SetLayer(2);
        road->AddComponent<BoxCollider>(Vec3{18, 0.5f, 10}, Vec3{0, -0.25f, 5});
        for (int k = 0; k < 4; ++k) {
            GameObject* o = GameObject::Create("obstacle", panel);
            o->SetLayer(1);
            o->SetLocalPosition({-6.0f + 4 * k, 0.5f, 2.0f + 2 * k});
            o->AddComponent<BoxCollider>();
        }
    }
}

void BM_LevelFrame(benchmark::State& state) {
    Engine engine;
    BuildTrack(static_cast<int>(state.range(0)));
    GameObject* pair = GameObject::Create("PlayerPivot");
    Mover* m = pair->AddComponent<Mover>();
    engine.Frame(1.0f / 30);
    for (auto _ : state) {
        engine.Frame(1.0f / 30);  // two physics steps
        if (pair->Position().z > 150) pair->SetPosition({0, 0, 0});
    }
    benchmark::DoNotOptimize(m->hits);
    state.SetLabel(std::to_string(engine.ColliderCount()) + " colliders");
}
BENCHMARK(BM_LevelFrame)->Arg(20)->Arg(60);

}  // namespace

namespace {

// Ray tests as the game makes them (a short one ahead at each side, one down), from a
// pair that moves along a track of `panels` panels, each a road and four obstacles.
void BM_Raycast(benchmark::State& state) {
    Engine engine;
    const int panels = static_cast<int>(state.range(0)) / 5;
    BuildTrack(panels);
    engine.Frame(1.0f / 30);
    float z = 0;
    const float end = panels * 10.0f;
    int hits = 0;
    for (auto _ : state) {
        for (float side : {-1.0f, 1.0f})
            if (Physics::Raycast({side, 0.5f, z}, {0, 0, 1}, 1.0f, LayerBit(1))) ++hits;
        if (Physics::Raycast({0, 1, z}, {0, -1, 0}, 2.0f, LayerBit(2))) ++hits;
        z += 0.37f;
        if (z > end) z = 0;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * 3);
    state.SetLabel(std::to_string(panels * 5) + " colliders, 3 rays an iteration");
}
BENCHMARK(BM_Raycast)->Arg(300)->Arg(7500);

}  // namespace
