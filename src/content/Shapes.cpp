#include "content/Layers.h"
#include "content/SceneKit.h"
#include "platform/Paint.h"

namespace tints::content {

GameObject* Template(const std::string& name) { return GameObject::CreateTemplate(name); }

GameObject* Node(GameObject* parent, const std::string& name, Vec3 pos, Vec3 scale, Vec3 euler) {
    GameObject* o = GameObject::Create(name, parent);
    o->SetLocalPosition(pos);
    o->SetLocalScale(scale);
    if (euler != Vec3{}) o->SetLocalEulerAngles(euler);
    return o;
}

GameObject* Shape(GameObject* parent, const std::string& name, MeshKind mesh, const MaterialRef& m, Vec3 pos,
                  Vec3 scale, Vec3 euler) {
    GameObject* o = Node(parent, name, pos, scale, euler);
    o->AddComponent<MeshRenderer>(mesh, m);
    return o;
}

GameObject* Slab(GameObject* parent, const std::string& name, const MaterialRef& m, float x0, float x1, float z0,
                 float z1, float top, float depth) {
    return Shape(parent, name, MeshKind::Box, m, Vec3{(x0 + x1) * 0.5f, top - depth * 0.5f, (z0 + z1) * 0.5f},
                 Vec3{x1 - x0, depth, z1 - z0});
}

void Solid(GameObject* obj, int layer) {
    obj->SetLayer(layer);
    obj->AddComponent<BoxCollider>(Vec3{1, 1, 1});
}

GameObject* GroundSlab(GameObject* parent, const std::string& name, const MaterialRef& m, float x0, float x1,
                       float z0, float z1) {
    GameObject* s = Slab(parent, name, m, x0, x1, z0, z1);
    s->SetLayer(kGroundLayer);
    // The collider reaches 0.05 past each edge, so where two slabs meet (halves of a
    // road, one panel and the next) a ray down the seam still finds ground.
    const float w = x1 - x0, l = z1 - z0;
    s->AddComponent<BoxCollider>(Vec3{1 + 0.1f / w, 1, 1 + 0.1f / l});
    // The paint texture spans the slab's top face; its resolution follows the slab's
    // size so a splat keeps about the same texel size on every road.
    auto* paint = s->AddComponent<PaintableSurface>();
    paint->resolution = Clamp(static_cast<int>((w > l ? w : l) * 4), 16, 256);
    // Until the colour routine tints this road, its paint shows the first colour pair of
    // every level (the characters' channels are 0 and 1).
    paint->channelColors[0] = Color::Hex(0xff3b8d);
    paint->channelColors[1] = Color::Hex(0x1fd2ff);
    return s;
}

}  // namespace tints::content
