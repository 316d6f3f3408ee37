/*
 * Stores a material's properties as short named lists, builds single-colour textures, and gives a
 * renderer its own material copies when it asks for writable ones. A renderer starts with shared
 * materials; Material() and Materials() replace the shared entries with copies and mark them in
 * owned_. Copies come from a shelf of spares guarded by a mutex, which KeepSpareInstances fills,
 * and the renderer's destructor hands them back. Fill the shelf before the frames that need
 * copies, since an empty shelf means a fresh allocation.
 */
#include "platform/Material.h"

#include <algorithm>
#include <mutex>

#include "platform/Spares.h"

namespace tints {

std::shared_ptr<Texture> Texture::Make(std::string name, int w, int h, Color fill) {
    auto t = std::make_shared<Texture>();
    t->name = std::move(name);
    t->width = w;
    t->height = h;
    // Rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128. Values outside 0..1 are held to
    // the ends first, so the cast stays within a byte.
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
// The result points into the list, so it is good only until SetProp appends to that list; the
// getters copy the value out at once.
template <class V, class T>
auto FindProp(V& list, std::string_view n) -> decltype(&list[0]) {
    for (auto& p : list)
        if (p.name == n) return &p;
    return nullptr;
}
// Overwrites a match or appends, so a name occurs at most once per list and FindProp's first match
// is the only one.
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

// "_Color" is kept in color_ and never enters colors_, so this and the GetColor without a name
// read the same value.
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
// Tells a stored 0 from a missing property, which GetFloat cannot.
bool Material::HasFloat(std::string_view p) const {
    return FindProp<const std::vector<Prop<float>>, float>(floats_, p) != nullptr;
}
TextureRef Material::GetTexture(std::string_view p) const {
    auto* f = FindProp<const std::vector<Prop<TextureRef>>, TextureRef>(textures_, p);
    return f ? f->value : nullptr;
}
// A null texture is stored as an entry with a null value; the entry is not removed.
void Material::SetTexture(std::string_view p, TextureRef t) { SetProp(textures_, p, std::move(t)); }
Vec2 Material::GetTextureOffset(std::string_view p) const {
    auto* f = FindProp<const std::vector<Prop<Vec2>>, Vec2>(offsets_, p);
    return f ? f->value : Vec2{};
}
void Material::SetTextureOffset(std::string_view p, Vec2 o) { SetProp(offsets_, p, o); }

namespace {

// Room a spare keeps: far more than the game's materials use.
constexpr size_t kRoomNameChars = 64, kRoomColors = 8, kRoomFloats = 8, kRoomTextures = 4, kRoomOffsets = 4;

// Materials waiting to become a renderer's own copy.
SpareShelf<Material>& TheSpares() { return SpareShelf<Material>::Of(); }

}  // namespace

// Leaves exactly `count` spares waiting, a negative count meaning 0. With 5 waiting, a count of 3
// drops two; with 1 waiting, it makes two more.
void Material::KeepSpareInstances(int count) {
    const size_t want = static_cast<size_t>(std::max(count, 0));
    auto& s = TheSpares();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.keep = want;
    if (s.waiting.size() > want) s.waiting.resize(want);
    s.waiting.reserve(want);
    while (s.waiting.size() < want) {
        auto m = std::make_shared<Material>();
        // InstanceOf assigns into these buffers, and strings and vectors reuse capacity that is
        // large enough.
        m->name.reserve(kRoomNameChars);
        m->colors_.reserve(kRoomColors);
        m->floats_.reserve(kRoomFloats);
        m->textures_.reserve(kRoomTextures);
        m->offsets_.reserve(kRoomOffsets);
        s.waiting.push_back(std::move(m));
    }
}

int Material::SpareInstances() { return TheSpares().Count(); }

MaterialRef Material::InstanceOf(const Material& source) {
    MaterialRef copy;
    {
        auto& s = TheSpares();
        // Held only while a spare is taken. The copying below runs unlocked, as the spare then
        // belongs to this call alone.
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.waiting.empty()) {
            copy = std::move(s.waiting.back());
            s.waiting.pop_back();
        }
    }
    // Assignment replaces every property, so nothing of the spare's earlier use shows. Textures
    // are copied as pointers: both materials still share the same pixels.
    if (copy)
        *copy = source;  // into the spare's room: no allocation while it suffices
    else
        copy = std::make_shared<Material>(source);
    // Must follow the copy, which overwrites the name. An instance of "Wood (Instance)" becomes
    // "Wood (Instance) (Instance)".
    copy->name += " (Instance)";
    return copy;
}

void Material::GiveBack(MaterialRef&& instance) { TheSpares().GiveBack(std::move(instance)); }

MeshRenderer::~MeshRenderer() {
    // Shared assets are only released, never shelved: a later InstanceOf would overwrite a shelved
    // material.
    for (size_t i = 0; i < materials_.size(); ++i)
        if (Owned(i)) Material::GiveBack(std::move(materials_[i]));
}

void MeshRenderer::SetOwned(size_t i, bool on) {
    // Shifting a 64-bit value by 64 or more is undefined, so such entries are never marked.
    if (i >= kOwnedBits) return;
    const uint64_t bit = uint64_t{1} << i;
    owned_ = on ? owned_ | bit : owned_ & ~bit;
}

void MeshRenderer::MakeOwn(size_t i) {
    // A null entry stays null and unmarked.
    if (Owned(i) || !materials_[i]) return;
    materials_[i] = tints::Material::InstanceOf(*materials_[i]);
    SetOwned(i, true);
}

void MeshRenderer::SetSharedMaterial(MaterialRef m) {
    if (materials_.empty())
        materials_.push_back(std::move(m));
    else
        materials_[0] = std::move(m);
    // Without this, the next Material() would take the new asset for an own copy and let the
    // caller edit it for every user.
    SetOwned(0, false);
}

void MeshRenderer::SetSharedMaterials(std::vector<MaterialRef> ms) {
    // The two vectors have different allocator types, so the pointers are moved one by one instead
    // of handing over the buffer.
    materials_.assign(std::make_move_iterator(ms.begin()), std::make_move_iterator(ms.end()));
    owned_ = 0;
}

MaterialRef MeshRenderer::Material() {
    if (materials_.empty()) return nullptr;
    MakeOwn(0);
    return materials_[0];
}

const MaterialList& MeshRenderer::Materials() {
    for (size_t i = 0; i < materials_.size(); ++i) MakeOwn(i);
    return materials_;
}

}  // namespace tints
