#include "platform/Material.h"

#include <algorithm>

namespace tints {

std::shared_ptr<Texture> Texture::Make(std::string name, int w, int h, Color fill) {
    auto t = std::make_shared<Texture>();
    t->name = std::move(name);
    t->width = w;
    t->height = h;
    auto q = [](float v) { return static_cast<uint8_t>(Clamp01(v) * 255.0f + 0.5f); };
    const uint8_t texel[4] = {q(fill.r), q(fill.g), q(fill.b), q(fill.a)};
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    if (texel[0] == texel[1] && texel[1] == texel[2] && texel[2] == texel[3]) {
        t->pixels.assign(bytes, texel[0]);  // one byte value (clear, white): a plain fill
        return t;
    }
    t->pixels.resize(bytes);
    for (size_t i = 0; i < bytes; i += 4)
        std::copy(texel, texel + 4, t->pixels.begin() + static_cast<std::ptrdiff_t>(i));
    return t;
}

Material::Material(std::string n, Color c) : name(std::move(n)), color_(c) {}

std::shared_ptr<Material> Material::Make(std::string n, Color c) {
    return std::make_shared<Material>(std::move(n), c);
}

namespace {
template <class V, class T>
auto FindProp(V& list, std::string_view n) -> decltype(&list[0]) {
    for (auto& p : list)
        if (p.name == n) return &p;
    return nullptr;
}
template <class V, class T>
void SetProp(V& list, std::string_view n, T v) {
    for (auto& p : list)
        if (p.name == n) {
            p.value = std::move(v);
            return;
        }
    list.push_back({std::string(n), std::move(v)});
}
}  // namespace

Color Material::GetColor(std::string_view p) const {
    if (p == "_Color") return color_;
    auto* f = FindProp<const std::vector<Prop<Color>>, Color>(colors_, p);
    return f ? f->value : Color::Black();
}
void Material::SetColor(std::string_view p, Color c) {
    if (p == "_Color")
        color_ = c;
    else
        SetProp(colors_, p, c);
}
bool Material::HasColor(std::string_view p) const {
    return p == "_Color" || FindProp<const std::vector<Prop<Color>>, Color>(colors_, p) != nullptr;
}
float Material::GetFloat(std::string_view p) const {
    auto* f = FindProp<const std::vector<Prop<float>>, float>(floats_, p);
    return f ? f->value : 0.0f;
}
void Material::SetFloat(std::string_view p, float v) { SetProp(floats_, p, v); }
bool Material::HasFloat(std::string_view p) const {
    return FindProp<const std::vector<Prop<float>>, float>(floats_, p) != nullptr;
}
TextureRef Material::GetTexture(std::string_view p) const {
    auto* f = FindProp<const std::vector<Prop<TextureRef>>, TextureRef>(textures_, p);
    return f ? f->value : nullptr;
}
void Material::SetTexture(std::string_view p, TextureRef t) { SetProp(textures_, p, std::move(t)); }
Vec2 Material::GetTextureOffset(std::string_view p) const {
    auto* f = FindProp<const std::vector<Prop<Vec2>>, Vec2>(offsets_, p);
    return f ? f->value : Vec2{};
}
void Material::SetTextureOffset(std::string_view p, Vec2 o) { SetProp(offsets_, p, o); }

void MeshRenderer::SetSharedMaterial(MaterialRef m) {
    if (materials_.empty()) {
        materials_.push_back(std::move(m));
        owned_.push_back(false);
    } else {
        materials_[0] = std::move(m);
        if (owned_.empty()) owned_.push_back(false);
        owned_[0] = false;
    }
}

void MeshRenderer::SetSharedMaterials(std::vector<MaterialRef> ms) {
    materials_ = std::move(ms);
    owned_.assign(materials_.size(), false);
}

MaterialRef MeshRenderer::Material() {
    if (materials_.empty()) return nullptr;
    owned_.resize(materials_.size(), false);
    if (!owned_[0] && materials_[0]) {
        auto copy = std::make_shared<tints::Material>(*materials_[0]);
        copy->name += " (Instance)";
        materials_[0] = std::move(copy);
        owned_[0] = true;
    }
    return materials_[0];
}

const std::vector<MaterialRef>& MeshRenderer::Materials() {
    owned_.resize(materials_.size(), false);
    for (size_t i = 0; i < materials_.size(); ++i) {
        if (owned_[i] || !materials_[i]) continue;
        auto copy = std::make_shared<tints::Material>(*materials_[i]);
        copy->name += " (Instance)";
        materials_[i] = std::move(copy);
        owned_[i] = true;
    }
    return materials_;
}

}  // namespace tints
