/*
 * Turns the engine's object tree into sorted lists of draws and issues them pass by pass. Draw
 * builds a Frame from the main camera; Collect walks the roots and fills the item lists and the
 * shared ribbon vertices. The lists are sorted, PlaceInstances numbers the meshes in their final
 * order, and both buffers are uploaded before DrawRun merges equal neighbours into instanced
 * draws. PlanWarmUp lists the shader and state combinations the scene can need, and WarmUp draws
 * them into one pixel through the same BeginPass and ItemState. Init comes first, with the GL
 * context current, and PlanWarmUp before WarmUp.
 */
#include "render/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <optional>

#include "platform/Camera.h"
#include "platform/CompilerPages.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Material.h"
#include "platform/Paint.h"
#include "platform/Physics.h"
#include "platform/Trail.h"
#include "platform/UI.h"
#include "render/Meshes.h"
#include "render/PaintLayer.h"
#include "render/Ribbon.h"
#include "render/SceneShaders.h"

namespace tints::render {
namespace {

// The light: high, from behind the camera's left shoulder, so the faces the
// player sees are lit and the shapes still read as round.
const Vec3 kLightDir = Vec3{-0.35f, 0.85f, -0.45f}.Normalized();
// Tuned so a lit top face shows its colour at full strength and the sides fall off
// to about 80% and 55%: bright, but never washed out.
constexpr Color kLightColor{0.47f, 0.46f, 0.44f};
constexpr Color kSky{0.55f, 0.56f, 0.6f};
constexpr Color kGround{0.42f, 0.4f, 0.45f};
// Distance fog starts at this share of the far clip and ends at the far clip itself: with a far
// clip of 100 it runs from 35 to 100.
constexpr float kFogStartFraction = 0.35f;
// Used for a material that does not set its own start or end; see HeightFogOf.
constexpr float kHeightFogStart = 0, kHeightFogEnd = -60;
// The reach is both the length of the ray AddShadow casts and the height at which a shadow has
// faded to nothing.
constexpr float kShadowReach = 30, kShadowAlpha = 0.32f;

// Inverse-transpose of the upper 3x3: normals stay perpendicular under uneven scale.
void NormalMatrix(const Mat4& m, float out[9]) {
    float a = m.At(0, 0), b = m.At(0, 1), c = m.At(0, 2);
    float d = m.At(1, 0), e = m.At(1, 1), f = m.At(1, 2);
    float g = m.At(2, 0), h = m.At(2, 1), i = m.At(2, 2);
    float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // An object flattened to nothing on one axis has no inverse; a factor of 0 then gives zero
    // normals instead of infinite ones. With a scale of (2, 1, 1) det is 2 and the diagonal comes
    // out as 0.5, 1, 1.
    float s = std::fabs(det) > 1e-12f ? 1.0f / det : 0.0f;
    // Column-major inverse-transpose = cofactor matrix / det, stored by columns.
    out[0] = (e * i - f * h) * s;
    out[1] = -(d * i - f * g) * s;
    out[2] = (d * h - e * g) * s;
    out[3] = -(b * i - c * h) * s;
    out[4] = (a * i - c * g) * s;
    out[5] = -(a * h - b * g) * s;
    out[6] = (b * f - c * e) * s;
    out[7] = -(a * f - c * d) * s;
    out[8] = (a * e - b * d) * s;
}

// rfind from position 0 can match only at the start of the name, so this is a prefix test that
// does not search the rest of the string.
bool IsMask(const GameObject& o) { return o.Name().rfind("Stencil_", 0) == 0; }
bool ZWriteOf(const Material& m) { return m.GetFloat("_ZWrite2") > 0.5f; }
// n & (n - 1) clears the lowest set bit, which leaves 0 for a power of two: 64 & 63 is 0, while 40
// & 39 is 32. The n > 0 test keeps 0 out.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Looks through the whole subtree, inactive objects included, because the warm-up has to allow for
// a mask that is switched on later.
bool AnyMask(const GameObject& o) {
    if (IsMask(o)) return true;
    for (const auto& child : o.BuiltChildren())  // the templates hold the rest
        if (AnyMask(*child)) return true;
    return false;
}

// fog[3] is 1 when the material has a height fog colour and 0 when it has none; DrawTrailItem
// sends the same all-zero value for ribbons. The range is filled in either case.
void HeightFogOf(const Material& m, float fog[4], float range[2]) {
    if (m.HasColor("_HeightFogColor")) {
        Color c = m.GetColor("_HeightFogColor");
        fog[0] = c.r, fog[1] = c.g, fog[2] = c.b, fog[3] = 1;
    } else {
        fog[0] = fog[1] = fog[2] = fog[3] = 0;
    }
    // Start and end fall back separately, so a material may set one of them and take the default
    // for the other.
    range[0] = m.HasFloat("_HeightFogStart") ? m.GetFloat("_HeightFogStart") : kHeightFogStart;
    range[1] = m.HasFloat("_HeightFogEnd") ? m.GetFloat("_HeightFogEnd") : kHeightFogEnd;
}

// The arch glow pulses "_Emmision" (its alpha is the pulse's strength) on top of the
// ordinary "_EmissionColor".
Color EmissionOf(const Material& m) {
    // The sum is not clamped. A pulse colour of (1, 0.5, 0) with alpha 0.4 adds (0.4, 0.2, 0),
    // which can take a channel past 1.
    Color e = m.GetColor("_EmissionColor");
    if (m.HasColor("_Emmision")) {
        Color pulse = m.GetColor("_Emmision");
        e.r += pulse.r * pulse.a, e.g += pulse.g * pulse.a, e.b += pulse.b * pulse.a;
    }
    return e;
}

}  // namespace

SceneRenderer::~SceneRenderer() {
    if (trailVbo_) glDeleteBuffers(1, &trailVbo_);
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
    if (trailVao_) glDeleteVertexArrays(1, &trailVao_);
    if (whiteTex_) glDeleteTextures(1, &whiteTex_);
    if (warmArtTex_) glDeleteTextures(1, &warmArtTex_);
    // glDeleteTextures skips zero names, so the pair needs no test when no warm-up was ever
    // planned.
    glDeleteTextures(2, warmPaintTex_);
}

bool SceneRenderer::Init(std::string* error) {
    // lit_ is sized by the class's own constant; this keeps it in step with the variants the
    // shader source defines.
    static_assert(kLitVariants == shaders::kLitVariants);
    // A uniform the GLSL compiler dropped from a variant gets location -1, and glUniform calls
    // ignore that, so the variants can share one set of lookups and one drawing path.
    auto common = [](GLuint p) {
        auto at = [p](const char* name) { return glGetUniformLocation(p, name); };
        return CommonUniforms{at("uViewProj"), at("uLightDir"), at("uLightColor"), at("uSky"),
                              at("uGround"),   at("uCamPos"),   at("uBg"),         at("uFog")};
    };
    for (int v = 0; v < kLitVariants; ++v) {
        std::string defines;
        // The variant number is a set of feature bits: 0 builds with no define, 1 with the first,
        // 2 with the second, 3 with both. VariantOf makes the same number at draw time, so the
        // order of the defines must match its flags.
        for (int bit = 0; bit < 2; ++bit)
            if (v & (1 << bit)) defines += shaders::kLitFeatureDefines[bit];
        LitProgram& lp = lit_[v];
        if (!lp.shader.Build("lit", shaders::kLitVertex, shaders::kLitFragment, error, defines)) return false;
        GLuint p = lp.shader.Program();
        auto at = [p](const char* name) { return glGetUniformLocation(p, name); };
        lp.u = {at("uColor"),       at("uEmission"), at("uGloss"),     at("uTexOffset"),
                at("uPaintExtent"), at("uSplat"),    at("uHeightFog"), at("uHeightFogRange")};
        lp.common = common(p);
        lp.shader.Use();
        // A sampler's unit is stored in the program, so setting it once is enough, but the program
        // must be in use at that moment. DrawMeshes and DrawWarm bind the main texture to unit 0
        // and the paint to unit 1.
        glUniform1i(at("uMainTex"), 0);
        glUniform1i(at("uPaintTex"), 1);
    }
    if (!trail_.Build("trail", shaders::kTrailVertex, shaders::kTrailFragment, error)) return false;
    GLuint t = trail_.Program();
    tu_ = {glGetUniformLocation(t, "uColor"), glGetUniformLocation(t, "uEmission"),
           glGetUniformLocation(t, "uHeightFog")};
    trailCommon_ = common(t);

    // One white texel, bound wherever an item has no texture or no paint, so neither unit keeps
    // what the previous item left there.
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTex_);
    glBindTexture(GL_TEXTURE_2D, whiteTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // The buffers get no storage yet: Draw and WarmUp allocate it once their data outgrows the
    // recorded capacity.
    glGenBuffers(1, &instanceVbo_);
    glGenVertexArrays(1, &trailVao_);
    glGenBuffers(1, &trailVbo_);
    // The vertex array remembers trailVbo_ and the layout. Later glBufferData calls keep the same
    // buffer name, so drawing ribbons and shadows takes no more than binding this array.
    glBindVertexArray(trailVao_);
    glBindBuffer(GL_ARRAY_BUFFER, trailVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TrailVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, sizeof(TrailVertex),
                          reinterpret_cast<const void*>(sizeof(Vec3)));
    glBindVertexArray(0);
    return !CheckGL("scene renderer set-up");
}

// Tests a bounding sphere against the view volume, in view space with z pointing away from the
// eye. The depth is written before any test, so AddTrail and AddShadow can use it and ignore the
// answer.
bool SceneRenderer::Visible(Vec3 centre, float radius, const Frame& f, float* depth) const {
    Vec3 v = f.view.MultiplyPoint(centre);
    *depth = v.z;
    // The radius is added on both sides, so a sphere that straddles the near or far plane stays
    // in.
    if (v.z + radius < f.nearClip || v.z - radius > f.farClip) return false;
    // Side planes through the eye; their normals are normalised by the sqrt term.
    float kx = std::sqrt(1 + f.tanHalfX * f.tanHalfX), ky = std::sqrt(1 + f.tanHalfY * f.tanHalfY);
    // The distance to the nearer side plane, with fabs folding left and right into one test. With
    // tanHalfX = 1 and z = 10, a sphere of radius 1 at x = 12 is 2 / 1.41 = 1.41 outside and
    // dropped; at x = 11 it is 0.71 outside and kept.
    if ((std::fabs(v.x) - v.z * f.tanHalfX) / kx > radius) return false;
    if ((std::fabs(v.y) - v.z * f.tanHalfY) / ky > radius) return false;
    return true;
}

// Walks depth first. An inactive object or a canvas ends the walk for its whole subtree, so
// nothing below it is drawn in the scene.
void SceneRenderer::Collect(const GameObject& obj, const Frame& f) {
    if (!obj.ActiveSelf()) return;
    if (const Canvas* c = obj.GetComponent<Canvas>()) {  // the UI pass draws canvases
        // Keeps the first canvas met under this root. Draw clears the pointer before each root and
        // reads it after the walk.
        if (!rootCanvas_) rootCanvas_ = c;
        return;
    }
    for (const auto& comp : obj.Components()) {
        if (!comp->Enabled() || comp->IsDestroyed()) continue;
        if (auto* mr = dynamic_cast<const MeshRenderer*>(comp.get())) {
            if (!mr->visible || mr->mesh == MeshKind::None) continue;
            // The item keeps the address of this matrix, and raw pointers to material and object
            // too, so the tree must stay unchanged until Draw has finished with the lists.
            const Mat4& m = obj.LocalToWorld();
            Vec3 s = obj.LossyScale();
            // The largest axis scales the radius, so uneven scale makes the sphere too big rather
            // than too small and the object is not dropped too early.
            float scale = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
            float depth = 0;
            const float radius = BoundingRadius(mr->mesh) * scale;
            if (!Visible(m.Translation(), radius, f, &depth)) continue;
            // Small on screen: a coarser shape looks the same.
            const float px = depth > 0 ? radius / (depth * f.tanHalfY) * f.halfHeightPx : 0;
            // px is the bounding radius in pixels: radius 1 at depth 10 with tanHalfY 0.5 and a
            // half height of 960 gives 1 / 5 * 960 = 192. A centre level with or behind the eye
            // counts as 0.
            const GpuMesh* mesh = meshes_.Get(mr->mesh, DetailFor(px));
            if (!mesh) continue;
            bool mask = IsMask(obj);
            // The first material alone decides about the shadow. This runs after the visibility
            // test, so an object outside the view casts none even if its shadow would fall inside.
            if (!mask && !mr->SharedMaterials().empty() && mr->SharedMaterials().front()) {
                float shadow = mr->SharedMaterials().front()->GetFloat("_BlobShadow");
                if (shadow > 0) AddShadow(obj, shadow * std::fabs(s.x), f);
            }
            PaintView paint;
            for (const MaterialRef& mat : mr->SharedMaterials()) {
                if (!mat) continue;
                // One item per material on the same mesh. The rising order_ breaks ties in the
                // sorts and so keeps the draws steady from frame to frame.
                Item it{mat->renderQueue, depth, order_++, &m, mat.get(), mesh, &obj};
                // Just the fact of being painted is kept; DrawMeshes asks PaintOf again for the
                // details.
                it.painted = PaintOf(obj, &paint);
                // The mask test comes first, so a mask writes no colour whatever queue its
                // material names.
                if (mask)
                    masks_.push_back(it);
                else if (mat->renderQueue >= 3000)
                    transparent_.push_back(it);
                else
                    opaque_.push_back(it);
            }
        } else if (auto* tr = dynamic_cast<const TrailRenderer*>(comp.get())) {
            AddTrail(*tr, f);
        }
    }
    for (const auto& child : obj.BuiltChildren()) Collect(*child, f);
}

// Appends the ribbon to the vertex list it shares with the shadows and notes its range. The count
// n * 2 relies on AppendRibbon giving two vertices a point: 5 points make 10 vertices and 8
// triangles.
void SceneRenderer::AddTrail(const TrailRenderer& trail, const Frame& f) {
    const int n = trail.PointCount();
    if (n < 2 || !trail.material) return;
    auto first = static_cast<int>(trailVerts_.size());
    AppendRibbon(trail, trailVerts_);
    float depth = 0;
    Vec3 head = trail.PointAt(n - 1).position;
    // Called for the head's depth, by which the whole trail is sorted. The answer is ignored,
    // since a trail whose head is out of view may still cross the screen.
    Visible(head, 0, f, &depth);
    Item it{trail.material->renderQueue, depth, order_++, nullptr, trail.material.get(), nullptr,
            &trail.Object(), first, n * 2};
    (it.queue >= 3000 ? transparent_ : opaque_).push_back(it);
}

// Casts a ray straight down from the object and lays a soft disc on what it hits. The disc goes
// into the ribbon vertices, so it is drawn by the trail shader.
void SceneRenderer::AddShadow(const GameObject& obj, float size, const Frame& f) {
    Vec3 p = obj.Position();
    std::optional<RayHit> hit = Physics::Raycast(p, {0, -1, 0}, kShadowReach, kAllLayers);
    // No ground within reach, or the object's own collider met first: no shadow.
    if (!hit || hit->object.Get() == &obj) return;
    float height = hit->distance;
    // Higher up: a wider, fainter shadow, gone at kShadowReach.
    float alpha = kShadowAlpha * Clamp01(1 - height / kShadowReach) * Clamp01(1.5f - height / (size * 3));
    // The second factor starts to fall at 1.5 sizes up and reaches 0 at 4.5. For size 2, height 3
    // gives 0.32 * 0.9 * 1 = 0.288, height 6 gives 0.32 * 0.8 * 0.5 = 0.128, and from height 9
    // there is no shadow.
    if (alpha <= 0.01f) return;
    // Grows from half the size at the ground to three quarters of it at four sizes up: for size 2,
    // from 1 to 1.5 at height 8.
    float radius = size * 0.5f * (1 + Clamp01(height / (size * 4)) * 0.5f);
    Vec3 n = hit->normal.SqrMagnitude() > 0.5f ? hit->normal : Vec3::Up();
    // The helper axis must not run along the normal, or the cross product would vanish; a normal
    // close to the x axis takes Forward instead.
    Vec3 t = Cross(n, std::fabs(n.x) < 0.9f ? Vec3::Right() : Vec3::Forward()).Normalized();
    Vec3 b = Cross(n, t);
    // Lifted slightly off the surface so the disc does not flicker against its depth.
    Vec3 c = hit->point + n * 0.02f;
    auto first = static_cast<int>(trailVerts_.size());
    const int segments = 20;
    // The strip alternates centre and rim, so every second triangle has no area and the others
    // form a fan. The <= repeats the first rim point to close the circle: 21 pairs, 42 vertices.
    // Alpha runs from the centre's value to 0 at the rim.
    for (int k = 0; k <= segments; ++k) {
        float a = 2 * kPi * static_cast<float>(k) / segments;
        trailVerts_.push_back({c, alpha});
        trailVerts_.push_back({c + (t * std::cos(a) + b * std::sin(a)) * radius, 0});
    }
    float depth = 0;
    Visible(c, radius, f, &depth);
    // shadows_ is not sorted: the discs are drawn in the order they were collected, in a pass of
    // their own.
    shadows_.push_back(Item{2999, depth, order_++, nullptr, &shadowMaterial_, nullptr, &obj, first, (segments + 1) * 2});
}

// Uniforms belong to a program, so each one needs its own copy. Draw must call this every frame,
// as the camera moves and WarmUp leaves identity matrices behind. It also changes the program in
// use, which is why DrawRun starts without assuming one.
void SceneRenderer::SetCommonUniforms(const Frame& f) {
    auto set = [&f](GLuint p, const CommonUniforms& u) {
        glUseProgram(p);
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, f.viewProj.m);
        glUniform3f(u.lightDir, kLightDir.x, kLightDir.y, kLightDir.z);
        glUniform3f(u.lightColor, kLightColor.r, kLightColor.g, kLightColor.b);
        glUniform3f(u.sky, kSky.r, kSky.g, kSky.b);
        glUniform3f(u.ground, kGround.r, kGround.g, kGround.b);
        glUniform3f(u.camPos, f.camPos.x, f.camPos.y, f.camPos.z);
        glUniform3f(u.bg, f.background.r, f.background.g, f.background.b);
        glUniform2f(u.fog, f.farClip * kFogStartFraction, f.farClip);
    };
    for (const LitProgram& lp : lit_) set(lp.shader.Program(), lp.common);
    set(trail_.Program(), trailCommon_);
}

// Must run after the list is sorted: neighbours then get consecutive instance numbers, and
// DrawMeshes can draw a run from its first number and a count. Three boxes placed at 4, 5 and 6
// become one draw from 4. Ribbons have no mesh and take no number.
void SceneRenderer::PlaceInstances(std::vector<Item>& items) {
    for (Item& it : items) {
        if (!it.mesh) continue;
        it.instance = static_cast<int>(instances_.size());
        Instance& in = instances_.emplace_back();
        std::copy(std::begin(it.model->m), std::end(it.model->m), in.model);
        NormalMatrix(*it.model, in.normal);
    }
}

// GLES 3 has no draw call with a base instance, so the attribute pointers are moved to the first
// instance instead. They are stored in the mesh's vertex array and have to be set again before
// each draw.
void SceneRenderer::BindInstances(const GpuMesh& mesh, int firstInstance) {
    glBindVertexArray(mesh.vao);
    // glVertexAttribPointer captures the buffer bound at the time of the call, so this must come
    // before the pointers are set.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const auto stride = static_cast<GLsizei>(sizeof(Instance));
    const size_t base = static_cast<size_t>(firstInstance) * sizeof(Instance);
    // A matrix attribute takes one slot per column: 3 to 6 hold the model matrix, 16 bytes a
    // column. The divisor of 1 moves on once per instance, not per vertex.
    for (GLuint k = 0; k < 4; ++k) {
        glEnableVertexAttribArray(3 + k);
        glVertexAttribPointer(3 + k, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + offsetof(Instance, model) + k * 16));
        glVertexAttribDivisor(3 + k, 1);
    }
    // Slots 7 to 9 hold the normal matrix as three tightly packed columns of 12 bytes, the layout
    // NormalMatrix writes.
    for (GLuint k = 0; k < 3; ++k) {
        glEnableVertexAttribArray(7 + k);
        glVertexAttribPointer(7 + k, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + offsetof(Instance, normal) + k * 12));
        glVertexAttribDivisor(7 + k, 1);
    }
}

unsigned SceneRenderer::VariantOf(bool textured, bool painted) {
    return (textured ? shaders::kLitTexture : 0u) | (painted ? shaders::kLitPaint : 0u);
}

// Draws count items from first on with one call, using the first item's material, mesh and paint
// for all of them. DrawRun guarantees that they agree. current carries the bound program from call
// to call to save repeated switches.
void SceneRenderer::DrawMeshes(const std::vector<Item>& items, size_t first, size_t count, Pass pass,
                               GLuint& current) {
    const Item& it = items[first];
    const Material& m = *it.material;
    GLuint tex = textures_.Get(m.GetTexture("_MainTex"));
    PaintView paint;
    GLuint paintTex = 0;
    // If the surface has no paint or its texture is not available, paintTex stays 0 and the item
    // is drawn by an unpainted variant.
    if (it.painted && PaintOf(*it.object, &paint)) paintTex = textures_.Get(paint.texture, false);
    // A mask writes no colour: the plainest variant will do.
    const LitProgram& lp = lit_[pass == Pass::Mask ? 0 : VariantOf(tex != 0, paintTex != 0)];
    if (lp.shader.Program() != current) {
        current = lp.shader.Program();
        glUseProgram(current);
    }
    const LitUniforms& u = lp.u;

    Color c = m.GetColor();
    // Alpha counts only where blending is on; elsewhere a half-transparent colour is sent as fully
    // opaque.
    if (pass != Pass::Transparent) c.a = 1;
    glUniform4f(u.color, c.r, c.g, c.b, c.a);
    Color e = EmissionOf(m);
    glUniform3f(u.emission, e.r, e.g, e.b);
    glUniform1f(u.gloss, Clamp01(m.GetFloat("_Glossiness")));
    float fog[4], range[2];
    HeightFogOf(m, fog, range);
    glUniform4fv(u.heightFog, 1, fog);
    glUniform2fv(u.heightFogRange, 1, range);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex ? tex : whiteTex_);
    Vec2 off = m.GetTextureOffset("_MainTex");
    glUniform2f(u.texOffset, off.x, off.y);

    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, paintTex ? paintTex : whiteTex_);
    if (paintTex) {
        // An extent of zero is sent as 1 on that axis.
        glUniform2f(u.paintExtent, paint.extent.x != 0 ? paint.extent.x : 1, paint.extent.y != 0 ? paint.extent.y : 1);
        float splat[16];
        for (int i = 0; i < 4; ++i) {
            splat[i * 4] = paint.channelColor[i].r;
            splat[i * 4 + 1] = paint.channelColor[i].g;
            splat[i * 4 + 2] = paint.channelColor[i].b;
            splat[i * 4 + 3] = paint.channelColor[i].a;
        }
        glUniform4fv(u.splat, 4, splat);
    }
    // glBindTexture acts on the active unit, so unit 0 is made active again for code that binds
    // without choosing one.
    glActiveTexture(GL_TEXTURE0);

    if (it.mesh->twoSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    BindInstances(*it.mesh, it.instance);
    // A driver may put off compiling until the first draw with a new state, so the time spent
    // inside the call shows a stall.
    const auto issued = WarmClock::now();
    glDrawElementsInstanced(GL_TRIANGLES, it.mesh->indexCount, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(count));
    CountStall(issued);
    ++drawCount_;
    triangleCount_ += static_cast<long>(it.mesh->indexCount / 3) * static_cast<long>(count);
}

// Sets the whole state a pass depends on, so no pass inherits anything from the one before.
// ItemState then adjusts it item by item.
void SceneRenderer::BeginPass(Pass pass) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);  // a second material on the same mesh draws over the first
    glFrontFace(GL_CW);      // Meshes.h winds outward in a left-handed world
    glCullFace(GL_BACK);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    switch (pass) {
        case Pass::Opaque:
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            break;
        case Pass::Shadow:
        case Pass::Transparent:
            glEnable(GL_BLEND);
            // Alpha has its own factors so that an opaque image stays opaque: 0.3 over 1 gives 0.3
            // + 1 * 0.7 = 1, where the colour factors would give 0.09 + 0.7 = 0.79.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            // Shadows are flat discs on a surface and must not hide one another. For transparent
            // items this is a starting value that ItemState replaces.
            glDepthMask(pass == Pass::Shadow ? GL_FALSE : GL_TRUE);
            break;
        case Pass::Mask:
            // Masks only mark the stencil where trails must not show.
            glDisable(GL_BLEND);
            // The 1 is written only where the depth test passes, so a mask hidden behind opaque
            // geometry marks nothing.
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GL_ALWAYS, 1, 0xff);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glDepthMask(GL_FALSE);
            break;
    }
}

// The mask pass returns at once, because the last branch would switch off the stencil test it
// writes through.
void SceneRenderer::ItemState(Pass pass, bool ribbon, bool zwrite, bool masked) {
    if (pass == Pass::Mask) return;
    if (pass == Pass::Transparent) glDepthMask(zwrite ? GL_TRUE : GL_FALSE);
    // Trails stay out of the masked pixels.
    if (ribbon && masked) {
        // The stencil is cleared at the start of the frame and marked in the mask pass, so this
        // test takes effect for ribbons in the transparent pass. Shadows and opaque trails are
        // drawn earlier, while it still reads 0 everywhere.
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_NOTEQUAL, 1, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
}

// Expects the list sorted, placed and uploaded. Starting current at 0 makes the first item bind
// its program, whatever was in use before.
void SceneRenderer::DrawRun(const std::vector<Item>& items, Pass pass) {
    GLuint current = 0;
    for (size_t i = 0; i < items.size();) {
        const Item& it = items[i];
        // A vertex range marks ribbons and shadow discs alike; mesh items have a negative
        // trailFirst.
        bool ribbon = it.trailFirst >= 0;
        ItemState(pass, ribbon, ZWriteOf(*it.material), !masks_.empty());
        if (ribbon) {
            if (current != trail_.Program()) {
                current = trail_.Program();
                glUseProgram(current);
            }
            DrawTrailItem(it);
            ++i;
            continue;
        }
        // Neighbours in the sorted order with the same mesh and material go together.
        size_t n = 1;
        // A painted item goes alone, since its paint texture and splat colours belong to one
        // object. With materials A A B A this makes draws of 2, 1 and 1: items are joined only
        // when they are next to each other.
        while (!it.painted && i + n < items.size() && items[i + n].mesh == it.mesh &&
               items[i + n].material == it.material && !items[i + n].painted && items[i + n].trailFirst < 0)
            ++n;
        DrawMeshes(items, i, n, pass, current);
        i += n;
    }
}

// Draws a trail or a shadow disc; DrawRun has already bound the trail program.
void SceneRenderer::DrawTrailItem(const Item& it) {
    const Material& m = *it.material;
    Color c = m.GetColor();
    glUniform4f(tu_.color, c.r, c.g, c.b, c.a);
    Color e = EmissionOf(m);
    glUniform3f(tu_.emission, e.r, e.g, e.b);
    glUniform4f(tu_.heightFog, 0, 0, 0, 0);
    // A flat strip may wind either way as seen from the camera, so neither side is culled.
    glDisable(GL_CULL_FACE);
    // Paint trails lie on the road they paint: pulled towards the eye a little so they
    // win against the road's depth instead of flickering with it.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -4.0f);
    glBindVertexArray(trailVao_);
    const auto issued = WarmClock::now();
    glDrawArrays(GL_TRIANGLE_STRIP, it.trailFirst, it.trailCount);
    CountStall(issued);
    glDisable(GL_POLYGON_OFFSET_FILL);
    ++drawCount_;
    // A strip of n vertices has n - 2 triangles: 40 for the 42 vertices of a shadow disc.
    triangleCount_ += std::max(it.trailCount - 2, 0);
}

// Lists the combinations a subtree can need. It does not check whether objects are active or
// components enabled, since play may switch them on. The stage orders the work: 0 for the scene, 1
// for templates, 2 for states that may be reached later.
void SceneRenderer::WarmKeysOf(const GameObject& obj, bool anyMask, int stage, std::vector<WarmKey>& keys) {
    if (obj.GetComponent<Canvas>()) return;
    MeshKind mesh = MeshKind::Box;
    // Reads mesh by reference, so a key gets the shape of the component being looked at. A known
    // key is not added twice but keeps the lower stage.
    auto add = [&keys, &mesh](WarmKey k, int keyStage) {
        k.mesh = mesh;
        k.stage = keyStage;
        auto known = std::find(keys.begin(), keys.end(), k);
        if (known == keys.end())
            keys.push_back(k);
        else
            known->stage = std::min(known->stage, keyStage);
    };
    // DrawRun turns the stencil test on only in frames where a mask is visible, so with masks
    // about a ribbon is needed both with and without it.
    auto ribbons = [&](Pass pass, bool zwrite) {
        for (bool masked : {false, true})
            if (!masked || anyMask) add(WarmKey{pass, true, zwrite, masked}, stage);
    };
    for (const auto& comp : obj.Components()) {
        if (auto* mr = dynamic_cast<const MeshRenderer*>(comp.get())) {
            if (mr->mesh == MeshKind::None) continue;
            mesh = mr->mesh;
            const auto* surface = obj.GetComponent<PaintableSurface>();
            const int paintKind =
                surface ? (IsPowerOfTwo(std::clamp(surface->resolution, 1, PaintableSurface::kMaxResolution)) ? 1 : 2)
                        : 0;
            for (const MaterialRef& mat : mr->SharedMaterials()) {
                if (!mat) continue;
                // Comparing addresses picks out the first material, the one Collect reads for the
                // shadow.
                if (&mat == &mr->SharedMaterials().front() && mat->GetFloat("_BlobShadow") > 0)
                    ribbons(Pass::Shadow, false);
                if (IsMask(obj)) {
                    add(WarmKey{Pass::Mask}, stage);
                    continue;
                }
                // The same split at 3000 as in Collect; the two must agree or play meets states
                // that were not warmed. For an unpainted object the paint loop runs twice with 0,
                // and add swallows the repeats.
                const Pass pass = mat->renderQueue >= 3000 ? Pass::Transparent : Pass::Opaque;
                const bool zwrite = pass == Pass::Transparent && ZWriteOf(*mat);
                const GLuint tex = textures_.Get(mat->GetTexture("_MainTex"));
                // Painted or not yet: both are drawn in play. A material may also move
                // between the opaque and the transparent queue while playing (the
                // characters fade out, and back), and gain a texture.
                for (int paint : {0, paintKind})
                    for (Pass p : {pass, pass == Pass::Opaque ? Pass::Transparent : Pass::Opaque}) {
                        if (paint && p == Pass::Transparent) continue;
                        // Depth writing is carried over for the item's own pass; the pass it may
                        // switch to is warmed without it.
                        const bool z = p == pass && zwrite;
                        add(WarmKey{p, false, z, false, VariantOf(tex != 0, paint != 0), tex, paint},
                            p == pass ? stage : 2);
                        // Painted ground never takes a texture in play (the crack of a hit
                        // goes on the characters), and texture with paint is the dearest
                        // compile of all, 220-230 ms on llvmpipe.
                        if (!tex && !paint)
                            add(WarmKey{p, false, z, false, VariantOf(true, false), warmArtTex_, 0}, 2);
                    }
            }
        } else if (auto* tr = dynamic_cast<const TrailRenderer*>(comp.get())) {
            if (!tr->material) continue;
            // A ribbon uses no mesh. One fixed kind keeps the shape of an earlier component on the
            // object out of the key.
            mesh = MeshKind::Box;
            const Pass pass = tr->material->renderQueue >= 3000 ? Pass::Transparent : Pass::Opaque;
            ribbons(pass, pass == Pass::Transparent && ZWriteOf(*tr->material));
        }
    }
    for (const auto& child : obj.BuiltChildren()) WarmKeysOf(*child, anyMask, stage, keys);  // templates: the rest
}

// Rebuilds the plan from nothing and restarts the count; the drawing itself is left to WarmUp.
// Without a box mesh the plan stays empty and WarmUp reports that it is done.
void SceneRenderer::PlanWarmUp(const Engine& engine) {
    warmKeys_.clear();
    warmDraws_.clear();
    warmDone_ = 0;
    if (!meshes_.Get(MeshKind::Box)) return;
    if (!warmArtTex_) {
        // The size of the crack a hit puts on the characters: a driver may key on
        // the number of mipmap levels.
        warmArtTex_ = textures_.MakeStandIn(128, true);
        warmPaintTex_[0] = textures_.MakeStandIn(64, false);
        warmPaintTex_[1] = textures_.MakeStandIn(40, false);
    }
    // Settled over scene and templates before any key is made, because a mask in one place affects
    // the ribbons of all the others.
    bool anyMask = false;
    for (const auto& root : engine.Roots()) anyMask = anyMask || AnyMask(*root);
    for (const auto& t : engine.Templates()) anyMask = anyMask || AnyMask(*t);
    for (const auto& root : engine.Roots()) WarmKeysOf(*root, anyMask, 0, warmKeys_);
    for (const auto& t : engine.Templates()) WarmKeysOf(*t, anyMask, 1, warmKeys_);
    // What play needs first goes first, in case the player starts before the end.
    std::stable_sort(warmKeys_.begin(), warmKeys_.end(),
                     [](const WarmKey& a, const WarmKey& b) { return a.stage < b.stage; });
    for (int i = 0; i < static_cast<int>(warmKeys_.size()); ++i) {
        const WarmKey& k = warmKeys_[static_cast<size_t>(i)];
        if (k.ribbon) {
            warmDraws_.push_back(WarmDraw{i});
            continue;
        }
        // With the key's own shape at each detail: a driver may compile per shape too.
        // From the start of the instance data and from further in, as play draws
        // them: llvmpipe compiles again when the instance attributes start past the
        // buffer's start (a splash, whose key was warmed only at the start, stalled
        // its first frame by 80-120 ms).
        const GpuMesh* near = meshes_.Get(k.mesh);
        // A detail that shares the near mesh adds no draw. Three different shapes, with two
        // starting points each, make six draws for one key.
        const GpuMesh* mid = meshes_.Get(k.mesh, MeshDetail::Mid);
        const GpuMesh* far = meshes_.Get(k.mesh, MeshDetail::Far);
        for (const GpuMesh* m : {near ? near : meshes_.Get(MeshKind::Box), mid != near ? mid : nullptr,
                                 far != near ? far : nullptr})
            if (m)
                for (int first : {0, 1}) warmDraws_.push_back(WarmDraw{i, m, first});
    }
    // A frame at a lower scale clears only its part of the image (Draw's clear inside
    // the scissor), which Mesa does by drawing a quad, shaders and all: the first
    // scaled frame stalled by 100-150 ms. The same clear of one pixel makes them now.
    warmDraws_.push_back(WarmDraw{});
}

// Issues one planned draw. It relies on WarmUp for the buffer contents, the common uniforms and
// the one-pixel scissor.
void SceneRenderer::DrawWarm(const WarmDraw& d) {
    // A draw without a key is the clear. glClear obeys the colour, depth and stencil write masks,
    // so they are opened first.
    if (d.key < 0) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_DEPTH_TEST);
        glStencilMask(0xff);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        return;
    }
    const WarmKey& k = warmKeys_[static_cast<size_t>(d.key)];
    // The same two calls as a real frame, so the state warmed here is the state that play will
    // use.
    BeginPass(k.pass);
    ItemState(k.pass, k.ribbon, k.zwrite, k.masked);
    if (k.ribbon) {
        // As DrawTrailItem draws them: a driver may build its triangle set-up per
        // polygon offset too.
        trail_.Use();
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -4.0f);
        glBindVertexArray(trailVao_);
        // The four vertices WarmUp has put at the start of trailVbo_.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisable(GL_POLYGON_OFFSET_FILL);
        return;
    }
    if (!d.mesh) return;
    lit_[k.variant].shader.Use();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, k.paintKind ? warmPaintTex_[k.paintKind - 1] : whiteTex_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, k.texture ? k.texture : whiteTex_);
    if (d.mesh->twoSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    BindInstances(*d.mesh, d.firstInstance);
    glDrawElementsInstanced(GL_TRIANGLES, d.mesh->indexCount, GL_UNSIGNED_SHORT, nullptr, 1);
}

// Works through the plan until the deadline and returns true once all of it is drawn. An empty
// viewport returns false and makes no progress.
bool SceneRenderer::WarmUp(const Viewport& vp, WarmClock::time_point until) {
    if (static_cast<size_t>(warmDone_) >= warmDraws_.size()) return true;
    if (vp.width <= 0 || vp.height <= 0) return false;
    // The last frame's draws left their own instances and ribbons in the buffers.
    Instance one{};
    // Steps of 5 hit the diagonal of a 4x4 matrix (0, 5, 10, 15), and steps of 4 that of a 3x3 (0,
    // 4, 8): both become identities.
    for (int i = 0; i < 4; ++i) one.model[i * 5] = 1;
    for (int i = 0; i < 3; ++i) one.normal[i * 4] = 1;
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // Room for two instances is needed because the planned draws start at instance 0 or 1.
    // Overwriting the front of the buffers is harmless: Draw uploads its own data each frame
    // before using it.
    if (instanceCapacity_ < sizeof(Instance) * 2) {
        instanceCapacity_ = sizeof one * 64;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_DYNAMIC_DRAW);
    }
    const Instance pair[2] = {one, one};
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof pair, pair);
    const TrailVertex strip[4] = {{{-0.5f, -0.5f, 0.5f}, 1}, {{0.5f, -0.5f, 0.5f}, 1}, {{-0.5f, 0.5f, 0.5f}, 1},
                                  {{0.5f, 0.5f, 0.5f}, 1}};
    glBindBuffer(GL_ARRAY_BUFFER, trailVbo_);
    if (trailCapacity_ < sizeof strip) {
        trailCapacity_ = sizeof strip * 256;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(trailCapacity_), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof strip, strip);

    Frame f;  // identity view and projection: the unit box covers the middle of vp
    SetCommonUniforms(f);
    glViewport(vp.x, vp.y, vp.width, vp.height);
    glEnable(GL_SCISSOR_TEST);
    // A single pixel in the middle, at (640, 360) for 1280 x 720: the driver still has to prepare
    // the draw but has almost nothing to shade.
    glScissor(vp.x + vp.width / 2, vp.y + vp.height / 2, 1, 1);
    // The deadline is checked after a draw, so a call with no time left still makes one step and
    // the warm-up cannot get stuck.
    do {
        const auto issued = WarmClock::now();
        DrawWarm(warmDraws_[static_cast<size_t>(warmDone_++)]);
        // One compile's pages of the compiler at a time, not all of them at once.
        if (std::chrono::duration<double, std::milli>(WarmClock::now() - issued).count() > kCompileStallMs)
            CompilerPages::Release();
    } while (static_cast<size_t>(warmDone_) < warmDraws_.size() && WarmClock::now() < until);
    // The same resting state as at the end of Draw; the scissor test stays on in both cases.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(0);
    return static_cast<size_t>(warmDone_) >= warmDraws_.size();
}

void SceneRenderer::CountStall(WarmClock::time_point issued) {
    if (std::chrono::duration<double, std::milli>(WarmClock::now() - issued).count() > kCompileStallMs) ++stalledDraws_;
}

void SceneRenderer::Draw(const Engine& engine, const Viewport& vp) {
    drawCount_ = 0;
    stalledDraws_ = 0;
    // Left empty until the camera is known to be usable, so a frame that returns early reports no
    // canvas resolution.
    canvasResolution_.reset();
    triangleCount_ = 0;
    glViewport(vp.x, vp.y, vp.width, vp.height);
    glEnable(GL_SCISSOR_TEST);
    // glClear ignores the viewport, so the scissor is what keeps the clear inside vp.
    glScissor(vp.x, vp.y, vp.width, vp.height);
    const Camera* cam = engine.MainCamera();
    Color bg = cam ? cam->backgroundColor : Color{0.12f, 0.12f, 0.14f};
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClearDepthf(1);
    glClearStencil(0);
    glDepthMask(GL_TRUE);
    glStencilMask(0xff);
    const auto issued = WarmClock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    CountStall(issued);  // a scaled frame's clear is a draw to Mesa
    // Without a camera the frame is just the fallback background colour.
    if (!cam || vp.width <= 0 || vp.height <= 0) return;

    Frame f;
    const GameObject& co = cam->Object();
    f.view = co.WorldToLocal();
    float aspect = static_cast<float>(vp.width) / static_cast<float>(vp.height);
    // Near stays above zero and far beyond near, or the projection would divide by zero.
    f.nearClip = std::max(cam->nearClip, 0.01f);
    f.farClip = std::max(cam->farClip, f.nearClip + 0.1f);
    float fov = Clamp(cam->FieldOfViewAt(aspect), 1.0f, 179.0f);
    f.viewProj = Mat4::Perspective(fov, aspect, f.nearClip, f.farClip) * f.view;
    f.camPos = co.Position();
    f.camForward = co.Forward();
    // Taken from the same angle as the projection, so culling matches what is drawn. At 60 degrees
    // and an aspect of 0.5 tanHalfY is 0.577 and tanHalfX 0.289.
    f.tanHalfY = std::tan(fov * kDeg2Rad * 0.5f);
    f.tanHalfX = f.tanHalfY * aspect;
    f.halfHeightPx = 0.5f * static_cast<float>(vp.height);
    f.background = bg;

    opaque_.clear();
    transparent_.clear();
    masks_.clear();
    shadows_.clear();
    trailVerts_.clear();
    order_ = 0;
    // The same roots in the same order, with the same rule as CanvasResolution.
    canvasResolution_ = kDefaultCanvasResolution;
    bool canvasFound = false;
    for (const auto& root : engine.Roots()) {
        rootCanvas_ = nullptr;
        Collect(*root, f);
        // The first root whose first canvas has a reference resolution decides; later roots cannot
        // change it.
        if (!canvasFound && rootCanvas_ && HasReferenceResolution(*rootCanvas_)) {
            canvasResolution_ = rootCanvas_->referenceResolution;
            canvasFound = true;
        }
    }

    // Opaque: grouped by material and mesh (one draw each), nearest first inside a group.
    auto grouped = [](const Item& a, const Item& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        // Materials and meshes are compared by address: which group comes first means nothing, it
        // is enough that equal ones end up side by side.
        if (a.material != b.material) return a.material < b.material;
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        if (a.depth != b.depth) return a.depth < b.depth;
        return a.order < b.order;
    };
    std::sort(opaque_.begin(), opaque_.end(), grouped);
    std::sort(masks_.begin(), masks_.end(), grouped);
    // Then the groups nearest first, so near surfaces hide what lies behind them before
    // it is shaded (a CPU rasteriser pays for every pixel it shades).
    for (size_t i = 0; i < opaque_.size();) {
        size_t j = i + 1;
        while (j < opaque_.size() && opaque_[j].queue == opaque_[i].queue && opaque_[j].material == opaque_[i].material &&
               opaque_[j].mesh == opaque_[i].mesh)
            ++j;
        // The group is sorted by depth, so its first item is the nearest and stands for all of it.
        for (size_t k = i; k < j; ++k) opaque_[k].groupDepth = opaque_[i].depth;
        i = j;
    }
    std::sort(opaque_.begin(), opaque_.end(), [&grouped](const Item& a, const Item& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        // With A at depths 2 and 9 and B at 5 the order is A2, A9, B5: A stays one draw. Groups of
        // equal depth fall back to grouped, so they do not interleave.
        if (a.groupDepth != b.groupDepth) return a.groupDepth < b.groupDepth;
        return grouped(a, b);
    });
    // Farthest first, as blending needs what lies behind to be drawn already. Two materials on one
    // mesh have equal depth and keep their order.
    std::sort(transparent_.begin(), transparent_.end(), [](const Item& a, const Item& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.order < b.order;
    });

    // Numbering follows the final order of each list, so no list may be sorted again after this
    // point.
    instances_.clear();
    PlaceInstances(opaque_);
    PlaceInstances(masks_);
    PlaceInstances(transparent_);
    if (!instances_.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        size_t bytes = instances_.size() * sizeof(Instance);
        // Grows to twice the need, so a slowly growing scene does not reallocate every frame: 300
        // instances make room for 600.
        if (bytes > instanceCapacity_) {
            instanceCapacity_ = bytes * 2;
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_DYNAMIC_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances_.data());
    }
    // Trails and shadow discs share this upload; their items hold offsets into it.
    if (!trailVerts_.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, trailVbo_);
        size_t bytes = trailVerts_.size() * sizeof(TrailVertex);
        if (bytes > trailCapacity_) {
            trailCapacity_ = bytes * 2;
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(trailCapacity_), nullptr, GL_DYNAMIC_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), trailVerts_.data());
    }

    SetCommonUniforms(f);
    // The order matters: opaque items fill the depth buffer, shadows fall on them, masks are
    // tested against that depth, and transparent items come last to blend over the result and see
    // the marks.
    BeginPass(Pass::Opaque);
    DrawRun(opaque_, Pass::Opaque);
    if (!shadows_.empty()) {
        BeginPass(Pass::Shadow);
        DrawRun(shadows_, Pass::Shadow);
    }
    if (!masks_.empty()) {
        BeginPass(Pass::Mask);
        DrawRun(masks_, Pass::Mask);
    }
    BeginPass(Pass::Transparent);
    DrawRun(transparent_, Pass::Transparent);

    // Opens the write masks and switches the tests off, so later passes do not inherit the state
    // of the last item.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(0);
    textures_.Sweep();
}

}  // namespace tints::render
