// The 3D pass: everything the main camera sees.
//
// What it reads, at draw time, from the scene:
//   MeshRenderer  mesh kind, `visible`, its materials (each one draws the mesh once)
//   Material      main colour (alpha too); "_EmissionColor", added as a glow, plus
//                 "_Emmision" times its alpha where the material has it (on scenery,
//                 materials with "_HeightFogColor", it is the flat colour the surface shows
//                 at least, so light shades it gently and never washes it out);
//                 "_Glossiness"; "_MainTex" with its texture offset; "_HeightFogColor" with
//                 the optional floats "_HeightFogStart" / "_HeightFogEnd" (the world heights
//                 where that fog begins and where it is full; defaults 0 and -60);
//                 "_ZWrite2" (a transparent material that also writes depth); renderQueue
//   render queue  ascending; below 3000 opaque (one draw per mesh and material, nearest
//                 groups first); 3000 and up transparent, alpha blended, back to front
//   TrailRenderer ribbons lying flat along the ground (Ribbon.h) in their material's
//                 colour and alpha, queued like meshes by their material's render queue
//   Camera        the main camera's pose, field of view, clip planes (the distance fog
//                 runs from 35% of the far plane to the far plane) and background colour
//   Paint         a paintable surface's paint texture laid over its top face, each channel
//                 in its colour (PaintLayer.h)
//   objects whose name starts with "Stencil_" draw nothing visible: they mask the
//                 trails (a trail is not drawn where such a mask covers the screen)
//   "_BlobShadow" on a renderer's first material: a soft round shadow on whatever lies
//                 below the object (a ray straight down), this many times the object's
//                 x scale across; it fades as the object rises
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/Material.h"
#include "platform/Math.h"
#include "render/GL.h"
#include "render/MeshCache.h"
#include "render/Ribbon.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "render/Viewport.h"

namespace tints {
class Engine;
class GameObject;
class TrailRenderer;
class Camera;
}  // namespace tints

namespace tints::render {

using WarmClock = std::chrono::steady_clock;

class SceneRenderer {
public:
    SceneRenderer() = default;
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    bool Init(std::string* error);
    // Clears the viewport to the camera's background and draws the scene. Without a
    // camera it clears to a dark grey and draws nothing.
    void Draw(const Engine& engine, const Viewport& vp);
    // Warming up: drawing one pixel (inside vp, into the framebuffer the scene will use)
    // with each combination of shader variant, pass state, shape and texture kind that
    // the scene's objects and templates can bring to Draw, so a driver that compiles
    // per combination (llvmpipe, many phone drivers) does it behind the intro rather
    // than in the middle of play. A material may gain a texture while playing (a crack
    // on a hit), so each lit combination is warmed with a texture too.
    //
    // PlanWarmUp lists those draws, what the scene shows now first, then its templates,
    // then what a material may turn into. One of them can cost a driver 30-200 ms, so
    // WarmUp draws them a few at a time: call it once a frame, before Draw; it starts
    // no further draw once `until` has passed (it always makes one). True when none
    // are left.
    void PlanWarmUp(const Engine& engine);
    bool WarmUp(const Viewport& vp, WarmClock::time_point until);
    // Warm-up draws made so far.
    int WarmDraws() const { return warmDone_; }

    int LastDrawCount() const { return drawCount_; }
    // Draws of the last Draw that took a driver compile to issue (GL.h).
    int LastStalledDraws() const { return stalledDraws_; }
    long LastTriangleCount() const { return triangleCount_; }
    // CanvasResolution(engine) as the last Draw's walk of the tree found it, which spares
    // the frame a walk of its own; none when that Draw had no camera and did not walk.
    std::optional<Vec2> LastCanvasResolution() const { return canvasResolution_; }
    long TextureUploads() const { return textures_.Uploads(); }

private:
    struct Item {
        int queue = 0;
        float depth = 0;  // distance along the camera's forward axis
        int order = 0;    // scene order, to keep sorting stable
        const Mat4* model = nullptr;
        const Material* material = nullptr;
        const GpuMesh* mesh = nullptr;
        const GameObject* object = nullptr;
        int trailFirst = -1, trailCount = 0;  // a ribbon in trailVerts_ instead of a mesh
        bool painted = false;                 // carries paint: drawn on its own
        int instance = -1;                    // its transform in instances_
        float groupDepth = 0;  // opaque: depth of the nearest item sharing its mesh and material
    };
    struct Instance {
        float model[16];
        float normal[9];
    };
    using TrailVertex = RibbonVertex;  // ribbons and shadow discs share one buffer
    struct Frame {
        Mat4 view, viewProj;
        Vec3 camPos, camForward;
        float tanHalfY = 1, tanHalfX = 1, nearClip = 0.3f, farClip = 1000;
        float halfHeightPx = 480;  // of the image drawn into
        Color background;
    };

    // The GL state of each pass and of an item inside it: Draw and WarmUp share these,
    // so warming covers exactly the combinations drawing uses.
    enum class Pass { Opaque, Shadow, Mask, Transparent };
    static void BeginPass(Pass pass);
    static void ItemState(Pass pass, bool ribbon, bool zwrite, bool masked);
    static unsigned VariantOf(bool textured, bool painted);
    // One combination to warm: what makes a driver compile anew.
    struct WarmKey {
        Pass pass = Pass::Opaque;
        bool ribbon = false, zwrite = false, masked = false;
        unsigned variant = 0;
        GLuint texture = 0;  // for a textured variant; a stand-in when the material has none yet
        int paintKind = 0;   // 0 none, 1 power-of-two size, 2 other
        // Not part of the key:
        MeshKind mesh = MeshKind::Box;  // the first object's shape
        int stage = 0;                  // 0 shown now, 1 a template's, 2 a material's later look
        bool operator==(const WarmKey& o) const {
            return pass == o.pass && ribbon == o.ribbon && zwrite == o.zwrite && masked == o.masked &&
                   variant == o.variant && texture == o.texture && paintKind == o.paintKind;
        }
    };
    // One warm-up draw: a key with one of its shapes from one instance offset; no key
    // is the closing clear.
    struct WarmDraw {
        int key = -1;
        const GpuMesh* mesh = nullptr;
        int firstInstance = 0;
    };
    void WarmKeysOf(const GameObject& obj, bool anyMask, int stage, std::vector<WarmKey>& keys);
    void DrawWarm(const WarmDraw& d);

    void Collect(const GameObject& obj, const Frame& f);
    void AddTrail(const TrailRenderer& trail, const Frame& f);
    void AddShadow(const GameObject& obj, float size, const Frame& f);
    bool Visible(Vec3 worldCentre, float radius, const Frame& f, float* depth) const;
    void SetCommonUniforms(const Frame& f);
    void PlaceInstances(std::vector<Item>& items);
    // Draws items[first .. first + count), which share mesh and material, with the lit
    // variant the material needs (switching `current` to it).
    void DrawMeshes(const std::vector<Item>& items, size_t first, size_t count, Pass pass, GLuint& current);
    void DrawRun(const std::vector<Item>& items, Pass pass);
    void DrawTrailItem(const Item& it);
    void CountStall(WarmClock::time_point issued);
    void BindInstances(const GpuMesh& mesh, int firstInstance);

    struct CommonUniforms {
        GLint viewProj, lightDir, lightColor, sky, ground, camPos, bg, fog;
    };
    struct LitUniforms {
        GLint color, emission, gloss, texOffset, paintExtent, splat, heightFog, heightFogRange;
    };
    struct LitProgram {
        Shader shader;
        LitUniforms u{};
        CommonUniforms common{};
    };
    static constexpr int kLitVariants = 4;  // SceneShaders.h: every mix of texture and paint
    LitProgram lit_[kLitVariants];
    Shader trail_;
    CommonUniforms trailCommon_{};
    MeshCache meshes_;
    TextureCache textures_;
    GLuint trailVao_ = 0, trailVbo_ = 0, instanceVbo_ = 0;
    size_t trailCapacity_ = 0, instanceCapacity_ = 0;
    GLuint whiteTex_ = 0;
    GLuint warmArtTex_ = 0, warmPaintTex_[2] = {0, 0};  // stand-ins of each texture kind, for WarmUp
    std::vector<WarmKey> warmKeys_;
    std::vector<WarmDraw> warmDraws_;
    int warmDone_ = 0;
    Material shadowMaterial_{"BlobShadow", Color{0.1f, 0.09f, 0.22f, 1}};
    std::vector<Item> opaque_, transparent_, masks_, shadows_;
    std::vector<TrailVertex> trailVerts_;
    std::vector<Instance> instances_;
    int order_ = 0, drawCount_ = 0, stalledDraws_ = 0;
    const Canvas* rootCanvas_ = nullptr;  // the first canvas Collect met in the root it walks
    std::optional<Vec2> canvasResolution_;
    long triangleCount_ = 0;

    struct TrailUniforms {
        GLint color, emission, heightFog;
    } tu_{};
};

}  // namespace tints::render
