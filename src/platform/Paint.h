#pragma once
// Paintable surfaces: a small paint texture per surface that splats are stamped into.
//
// The paint texture is RGBA8; each of its four channels is one paint layer (one
// colour of the surface's channelColors), so four colours can lie on a surface
// independently. A splat writes one channel only, keeping the stronger of old and new
// coverage there. The texture covers the surface's top face: a world point maps to
// the object's local x (texture u) and local z (texture v), `extent` local units across,
// centred on the object's origin. The renderer draws the texture over the surface's
// material and re-uploads it when `version` changes.
//
//   auto* s = road->AddComponent<PaintableSurface>();
//   Brush b; b.splatChannel = 2;
//   s->Paint(hit.point, hit.normal, b, Quat::Euler(0, 45, 0));
//
// Where nothing draws the scene (Engine::sceneDrawn false) a splat is placed and counted,
// with the same random numbers, but no texture is made or written.
//
// Painting is cheap (a few hundred texels per splat) and allocates nothing after the
// surface's first splat, which takes a texture: a spare one when KeepSpareTextures has
// set some aside, else a new one.

#include <array>
#include <cstdint>

#include "platform/Component.h"
#include "platform/Material.h"
#include "platform/Math.h"

namespace tints {

// A splat as the painting layer stamps it.
struct Brush {
    // Coverage shape, read from its alpha (white opaque pixels paint fully). Null: a round
    // dab with a soft rim.
    TextureRef splatTexture;
    // The texture holds splatTiling.x by splatTiling.y splat shapes; each stamp picks one.
    Vec2 splatTiling{1, 1};
    float splatSize = 0.5f;            // diameter in world units
    Vec2 splatScaleRange{0.8f, 1.2f};  // random factor on the size
    Vec2 splatRotationRange{0, 360};   // random degrees added to the stamp's rotation
    float strength = 1;                // 0..1 coverage at the splat's centre
    int splatChannel = 0;              // 0..3: R, G, B or A of the paint texture
};

class PaintableSurface final : public Behaviour<PaintableSurface> {
public:
    static constexpr int kMaxResolution = 1024;

    PaintableSurface() = default;
    // A clone paints on a texture of its own; it never shares the original's paint.
    PaintableSurface(const PaintableSurface& o)
        : Behaviour<PaintableSurface>(o),
          resolution(o.resolution),
          extent(o.extent),
          channelColors(o.channelColors) {}
    // The texture goes back among the spares when nothing else holds it.
    ~PaintableSurface() override;

    int resolution = 64;  // texels along each side (clamped to 1..kMaxResolution)
    Vec2 extent{1, 1};    // local x and z size the texture spans
    // What each channel shows (the renderer's business; content sets the palette).
    std::array<Color, 4> channelColors{Color::Hex(0xff3b6b), Color::Hex(0x3bc4ff), Color::Hex(0xffd93b),
                                       Color::Hex(0x7cff5a)};

    // Stamps one splat at a world point. False when nothing was painted: the point maps
    // outside the texture, the normal faces away from the top face, or the brush is empty.
    // An out-of-range splatChannel is clamped to 0..3.
    bool Paint(Vec3 worldPoint, Vec3 worldNormal, const Brush& brush, Quat rotation);

    // Made on first use, cleared to no paint. A surface nobody paints never has one: a
    // track holds thousands of surfaces and few are ever hit.
    const TextureRef& PaintTexture();
    // Coverage 0..255 of a channel at texture coordinates (0..1 each); 0 outside.
    uint8_t Coverage(Vec2 uv, int channel);
    // Texture coordinates of a world point (may lie outside 0..1).
    Vec2 SurfaceUV(Vec3 worldPoint) const;
    void Clear();
    int SplatCount() const { return splatCount_; }

    // Sets `count` cleared textures of up to `resolution` texels a side aside for first
    // splats, so painting a new surface in a running frame allocates nothing. Textures of
    // surfaces that die come back, up to `count`. Allocates: call it at a level reset.
    static void KeepSpareTextures(int count, int resolution);
    static int SpareTextures();  // waiting now: tests and tuning

private:
    TextureRef texture_;
    int splatCount_ = 0;
};

}  // namespace tints
