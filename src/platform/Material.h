// Materials, textures and the renderer component that draws an object.
//
// A MeshRenderer holds shared materials (assets several objects use). Writing
// through Material() gives the renderer its own copy first, as in the engine the
// game was designed for; SharedMaterial() edits the asset for every user. Copies made
// while the game runs come from spares set aside at a reset (KeepSpareInstances).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace tints {

// A small RGBA8 image; the renderer uploads it when `version` changes.
struct Texture {
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4
    uint32_t version = 0;
    static std::shared_ptr<Texture> Make(std::string name, int w, int h, Color fill);
};
using TextureRef = std::shared_ptr<Texture>;

class Material {
public:
    explicit Material(std::string name = "Material", Color color = Color::White());
    static std::shared_ptr<Material> Make(std::string name, Color color = Color::White());

    std::string name;
    int renderQueue = 2000;  // 3000 and above draw as transparent, back to front

    Color GetColor() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    // Named colours ("_EmissionColor", "_HeightFogColor", "_Tint", ...). Missing: black.
    Color GetColor(std::string_view prop) const;
    void SetColor(std::string_view prop, Color c);
    bool HasColor(std::string_view prop) const;
    float GetFloat(std::string_view prop) const;  // missing: 0
    void SetFloat(std::string_view prop, float v);
    bool HasFloat(std::string_view prop) const;
    // "_MainTex" is the main texture. Missing or cleared: null.
    TextureRef GetTexture(std::string_view prop = "_MainTex") const;
    void SetTexture(std::string_view prop, TextureRef t);
    Vec2 GetTextureOffset(std::string_view prop = "_MainTex") const;
    void SetTextureOffset(std::string_view prop, Vec2 o);

    // Sets `count` blank materials aside, with room for a usual one's name and
    // properties, for renderers' own copies (MeshRenderer::Material): a copy made in a
    // running frame then allocates nothing. Copies of renderers that die come back, up to
    // `count`. Allocates: call it at a level reset.
    static void KeepSpareInstances(int count);
    static int SpareInstances();  // waiting now: tests and tuning
    // An instance of `source` (" (Instance)" added to its name), on a spare if one waits.
    static std::shared_ptr<Material> InstanceOf(const Material& source);
    // Hands a renderer's copy back among the spares when nothing else holds it.
    static void GiveBack(std::shared_ptr<Material>&& instance);

private:
    template <class T>
    struct Prop {
        std::string name;
        T value;
    };
    Color color_;
    std::vector<Prop<Color>> colors_;
    std::vector<Prop<float>> floats_;
    std::vector<Prop<TextureRef>> textures_;
    std::vector<Prop<Vec2>> offsets_;
};
using MaterialRef = std::shared_ptr<Material>;
// A renderer's materials; a clone's sit in its arena.
using MaterialList = std::vector<MaterialRef, PieceAllocator<MaterialRef>>;

// Shapes the renderer knows how to build; content picks one per object.
enum class MeshKind { None, Box, Sphere, Cylinder, Quad, Arch, Coin, Ramp, Ring, Cone, Torus, Capsule, Plane };

class MeshRenderer final : public Behaviour<MeshRenderer> {
public:
    MeshRenderer() = default;
    MeshRenderer(MeshKind kind, MaterialRef m) : mesh(kind) { materials_.push_back(std::move(m)); }
    // A clone starts sharing whatever the original showed; its first write copies.
    MeshRenderer(const MeshRenderer& o)
        : Behaviour<MeshRenderer>(o), mesh(o.mesh), visible(o.visible), materials_(o.materials_) {}
    MeshRenderer(const MeshRenderer& o, CloneArena& arena)
        : Behaviour<MeshRenderer>(o),
          mesh(o.mesh),
          visible(o.visible),
          materials_(o.materials_, PieceAllocator<MaterialRef>(&arena)) {}
    ~MeshRenderer() override;

    MeshKind mesh = MeshKind::Box;
    bool visible = true;  // the renderer's own enabled flag, as scenes set it

    // The first shared material; edits reach every user of the asset.
    MaterialRef SharedMaterial() const { return materials_.empty() ? nullptr : materials_.front(); }
    void SetSharedMaterial(MaterialRef m);
    // This renderer's own copy of the first material, made on first use.
    MaterialRef Material();
    const MaterialList& SharedMaterials() const { return materials_; }
    void SetSharedMaterials(std::vector<MaterialRef> ms);
    // Own copies of every material.
    const MaterialList& Materials();

private:
    // Bit i: materials_[i] is this renderer's own copy. Past the 64th a material is
    // copied again at each call (no renderer has nearly that many).
    static constexpr size_t kOwnedBits = 64;
    bool Owned(size_t i) const { return i < kOwnedBits && (owned_ >> i) & 1u; }
    void SetOwned(size_t i, bool on);
    void MakeOwn(size_t i);

    MaterialList materials_;
    uint64_t owned_ = 0;
};

}  // namespace tints
