// Effect templates: landing splashes, broken shells and their crack texture, coin and
// praise popups, the reward landing burst and award label, the end confetti and the
// end camera pose.
#include "content/SceneKit.h"
#include "game/GameManager.h"
#include "platform/Camera.h"
#include "platform/UI.h"
#include "screens/Destroy_Timer.h"
#include "screens/FadeObj.h"

namespace tints::content {

namespace {

void RemoveAfter(GameObject* o, float seconds) { o->AddComponent<Destroy_Timer>()->Timer = seconds; }

// The clip of an effect only the picture shows (poses, fades, visibility): where nothing
// draws, the animator leaves it alone. In the world it also waits while the camera
// cannot see it; on the screen's canvas the camera says nothing about it.
enum class Place { World, Screen };
void PictureClip(GameObject* o, const AnimatorControllerRef& controller, const char* state,
                 Place place = Place::World) {
    o->AddComponent<Animator>(controller, state)->culling = place == Place::World
                                                               ? Animator::Culling::CullUpdateTransforms
                                                               : Animator::Culling::CullWhereNothingDraws;
}

GameObject* UiText(GameObject* parent, const std::string& name, const std::string& text, float size, Color c,
                   Vec2 rect) {
    GameObject* o = parent ? Node(parent, name) : Template(name);
    o->AddComponent<RectUI>(rect);
    auto* label = o->AddComponent<TextLabel>(text, size, c);
    label->outline = size * 0.08f;
    label->outlineColor = Color{0.12f, 0.08f, 0.25f, 0.7f};
    return o;
}

GameObject* Splash(const SceneKit& kit) {
    // The game turns the root flat (90 about x) and sizes it; child 0 is tinted.
    GameObject* root = Template("splash");
    kit.mat.splash->SetTexture("_MainTex", SplatTexture());
    GameObject* decal = Shape(root, "splash_decal", MeshKind::Quad, kit.mat.splash, {}, Vec3{1, 1, 1});
    decal->SetActive(false);  // shown by the game once it is coloured
    decal->AddComponent<FadeObj>()->SetEnabled(false);  // the game sets its delay and turns it on
    return root;
}

GameObject* BrokenShell(const std::string& name, float twist, const SceneKit& kit) {
    GameObject* root = Template(name);
    for (int i = 0; i < kShardCount; ++i) {
        Shape(root, "shard", i % 2 ? MeshKind::Box : MeshKind::Sphere, kit.mat.shard, ShardOffset(i, 0),
              Vec3{0.9f, 0.35f, 0.7f}, Vec3{0, twist + 45.0f * static_cast<float>(i), 0});
    }
    PictureClip(root, kit.anim.shell, "burst");
    return root;
}

GameObject* Confetti(const SceneKit& kit) {
    GameObject* root = Template("confetti_cam");
    for (int i = 0; i < kConfettiCount; ++i) {
        Vec3 p, e;
        ConfettiPose(i, 0, p, e);
        Shape(root, "piece", MeshKind::Quad, kit.mat.confetti[i % 5], p, Vec3{0.35f, 0.22f, 1}, e);
    }
    PictureClip(root, kit.anim.confetti, "fall");
    RemoveAfter(root, 4.5f);
    return root;
}

}  // namespace

GameObject* LandingEffect(const SceneKit& kit) {
    GameObject* root = Template("land_burst");
    for (int i = 0; i < 2; ++i)
        Shape(root, "ring", MeshKind::Ring, kit.mat.landRing, Vec3{0, 0.05f * static_cast<float>(i), 0}, Vec3{2, 1, 2});
    PictureClip(root, kit.anim.burst, "grow");
    RemoveAfter(root, 1.0f);
    return root;
}

GameObject* AwardLabel(const SceneKit& kit) {
    // TextLabel on the root: the game writes "+<coins>" into it.
    GameObject* label = UiText(nullptr, "award_label", "+0", 150, Color::Hex(0xffd21f), Vec2{900, 220});
    label->SetLocalPosition(Vec3{0, 260, 0});
    PictureClip(label, kit.anim.praise, "pop", Place::Screen);
    RemoveAfter(label, 1.8f);
    return label;
}

void BuildEffects(GameManager& gm, const SceneKit& kit) {
    gm.pSplashLand = Splash(kit);
    gm.BrokenSphere1 = BrokenShell("BrokenSphere1", 0, kit);
    gm.BrokenSphere2 = BrokenShell("BrokenSphere2", 22.5f, kit);
    gm.CrackTex = CrackTexture();
    gm.pConfettiCam = Confetti(kit);

    // "+1" at a collected coin: the game places the root; its child rises and fades.
    GameObject* oneUp = Template("OneUp");
    oneUp->AddComponent<RectUI>(Vec2{10, 10});
    UiText(oneUp, "label", "+1", 72, Color::Hex(0xffd21f), Vec2{200, 100});
    PictureClip(oneUp, kit.anim.popup, "rise", Place::Screen);
    RemoveAfter(oneUp, 0.9f);
    gm.OneUp = oneUp;

    // Praise ("PERFECT!"), high in the middle of the screen. The box leaves a margin at
    // the screen's sides; the longest words shrink to fit it.
    GameObject* cool = Template("Cool_Pref");
    cool->AddComponent<RectUI>(Vec2{860, 200});
    cool->SetLocalPosition(Vec3{0, 420, 0});
    UiText(cool, "text", "NICE!", 120, Color::White(), Vec2{860, 200});
    PictureClip(cool, kit.anim.praise, "pop", Place::Screen);
    RemoveAfter(cool, 1.8f);
    gm.Cool_Pref = cool;

    // The end view of the final jump: from the right and above, wide, so the whole
    // flight over the reward field is in view.
    GameObject* endCam = Template("EndCam");
    endCam->SetLocalPosition(Vec3{20, 13, -6});
    endCam->SetLocalEulerAngles(Vec3{30, -66, 0});
    endCam->AddComponent<Camera>()->fieldOfView = 64;
    gm.pEndCam = {endCam};
}

}  // namespace tints::content
