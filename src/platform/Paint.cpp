#include "platform/Paint.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Spares.h"

namespace tints {

namespace {

// Splats only land on the top face: a hit on a side wall would smear along the edge.
constexpr float kMinFacing = 0.1f;
// Width of the soft rim of a round dab, as a fraction of its radius.
constexpr float kDabRim = 0.3f;

uint8_t SplatAlpha(const Texture& t, float u, float v) {
    const int x = std::clamp(static_cast<int>(u * static_cast<float>(t.width)), 0, t.width - 1);
    const int y = std::clamp(static_cast<int>(v * static_cast<float>(t.height)), 0, t.height - 1);
    return t.pixels[(static_cast<size_t>(y) * static_cast<size_t>(t.width) + static_cast<size_t>(x)) * 4 + 3];
}

// Paint textures waiting for a surface's first splat.
SpareShelf<Texture>& TheSpares() { return SpareShelf<Texture>::Of(); }

size_t TextureBytes(int res) { return static_cast<size_t>(res) * static_cast<size_t>(res) * 4; }

// A cleared res x res texture: a spare with room for it (no allocation), else a new one.
TextureRef TakeTexture(int res) {
    const size_t bytes = TextureBytes(res);
    auto& s = TheSpares();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (size_t i = s.waiting.size(); i-- > 0;) {
        if (s.waiting[i]->pixels.capacity() < bytes) continue;
        TextureRef t = std::move(s.waiting[i]);
        s.waiting[i] = std::move(s.waiting.back());
        s.waiting.pop_back();
        t->width = t->height = res;
        t->pixels.assign(bytes, uint8_t{0});
        ++t->version;  // the renderer may still hold this texture's last paint
        return t;
    }
    return Texture::Make("paint", res, res, Color::Clear());
}

void GiveBack(TextureRef&& t) { TheSpares().GiveBack(std::move(t)); }

}  // namespace

void PaintableSurface::KeepSpareTextures(int count, int res) {
    res = std::clamp(res, 1, kMaxResolution);
    const size_t want = static_cast<size_t>(std::max(count, 0));
    auto& s = TheSpares();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.keep = want;
    // Too small for the surfaces to come: made again at the size they need.
    for (TextureRef& t : s.waiting)
        if (t->pixels.capacity() < TextureBytes(res)) t = Texture::Make("paint", res, res, Color::Clear());
    if (s.waiting.size() > want) s.waiting.resize(want);
    s.waiting.reserve(want);
    while (s.waiting.size() < want) s.waiting.push_back(Texture::Make("paint", res, res, Color::Clear()));
}

int PaintableSurface::SpareTextures() { return TheSpares().Count(); }

PaintableSurface::~PaintableSurface() { GiveBack(std::move(texture_)); }

const TextureRef& PaintableSurface::PaintTexture() {
    const int res = std::clamp(resolution, 1, kMaxResolution);
    if (!texture_ || texture_->width != res) {
        GiveBack(std::move(texture_));
        texture_ = TakeTexture(res);
        splatCount_ = 0;
    }
    return texture_;
}

void PaintableSurface::Clear() {
    splatCount_ = 0;
    if (!texture_) return;  // nothing painted yet
    const TextureRef& t = PaintTexture();
    std::fill(t->pixels.begin(), t->pixels.end(), uint8_t{0});
    ++t->version;
    splatCount_ = 0;
}

Vec2 PaintableSurface::SurfaceUV(Vec3 worldPoint) const {
    const Vec3 local = Object().InverseTransformPoint(worldPoint);
    const float ex = extent.x != 0 ? extent.x : 1.0f;
    const float ez = extent.y != 0 ? extent.y : 1.0f;
    return {local.x / ex + 0.5f, local.z / ez + 0.5f};
}

uint8_t PaintableSurface::Coverage(Vec2 uv, int channel) {
    if (!texture_) return 0;  // never painted
    const Texture& t = *PaintTexture();
    if (uv.x < 0 || uv.x >= 1 || uv.y < 0 || uv.y >= 1 || channel < 0 || channel > 3) return 0;
    const auto x = static_cast<size_t>(uv.x * static_cast<float>(t.width));
    const auto y = static_cast<size_t>(uv.y * static_cast<float>(t.height));
    return t.pixels[(y * static_cast<size_t>(t.width) + x) * 4 + static_cast<size_t>(channel)];
}

bool PaintableSurface::Paint(Vec3 worldPoint, Vec3 worldNormal, const Brush& brush, Quat rotation) {
    if (brush.strength <= 0 || brush.splatSize <= 0) return false;
    if (Dot(worldNormal.Normalized(), Object().Up().Normalized()) < kMinFacing) return false;
    // Where nothing draws, the texels have no reader: the splat is placed, takes its
    // random numbers and counts as it would, but no texture is made or written.
    Texture* painted = Engine::Current().sceneDrawn ? PaintTexture().get() : nullptr;
    const int width = painted ? painted->width : std::clamp(resolution, 1, kMaxResolution);
    const int height = painted ? painted->height : width;
    const Vec2 uv = SurfaceUV(worldPoint);

    Random& rnd = GameRandom();
    const float size = brush.splatSize * rnd.Range(brush.splatScaleRange.x, brush.splatScaleRange.y);
    // The stamp's own turn about the surface normal: where the rotation sends forward,
    // seen in the surface's frame, plus the brush's random turn (drawn, drawing or not).
    const float turn = rnd.Range(brush.splatRotationRange.x, brush.splatRotationRange.y);
    float angle = 0;
    if (painted) {
        const Vec3 fwd = Object().Rotation().Inverse() * (rotation * Vec3::Forward());
        angle = std::atan2(fwd.x, fwd.z) + turn * kDeg2Rad;
    }
    const int tilesX = std::max(1, static_cast<int>(brush.splatTiling.x));
    const int tilesY = std::max(1, static_cast<int>(brush.splatTiling.y));
    const int tile = rnd.Range(0, tilesX * tilesY);

    // Radii in texels along u and v: the size is in world units, the texture spans
    // `extent` local units, scaled by the object.
    const Vec3 scale = Object().LossyScale();
    const float ex = std::fabs(extent.x * scale.x);
    const float ez = std::fabs(extent.y * scale.z);
    if (ex < 1e-6f || ez < 1e-6f) return false;
    const float ru = 0.5f * size / ex * static_cast<float>(width);
    const float rv = 0.5f * size / ez * static_cast<float>(height);
    if (ru <= 0 || rv <= 0) return false;
    const float cu = uv.x * static_cast<float>(width);
    const float cv = uv.y * static_cast<float>(height);
    const float reach = 1.4143f * std::max(ru, rv);  // a turned square's corner
    const int x0 = std::max(0, static_cast<int>(std::floor(cu - reach)));
    const int x1 = std::min(width - 1, static_cast<int>(std::ceil(cu + reach)));
    const int y0 = std::max(0, static_cast<int>(std::floor(cv - reach)));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil(cv + reach)));
    if (x0 > x1 || y0 > y1) return false;  // entirely off the surface
    if (!painted) {
        ++splatCount_;
        return true;
    }
    Texture& tex = *painted;

    const int channel = std::clamp(brush.splatChannel, 0, 3);
    const float c = std::cos(angle), s = std::sin(angle);
    const Texture* shape = brush.splatTexture.get();
    if (shape && (shape->width <= 0 || shape->height <= 0 || shape->pixels.empty())) shape = nullptr;
    const float strength = Clamp01(brush.strength);
    bool changed = false;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float nu = (static_cast<float>(x) + 0.5f - cu) / ru;
            const float nv = (static_cast<float>(y) + 0.5f - cv) / rv;
            const float su = c * nu - s * nv;  // into the splat's own frame
            const float sv = s * nu + c * nv;
            if (std::fabs(su) > 1 || std::fabs(sv) > 1) continue;
            float cover;
            if (shape) {
                const float tu =
                    (static_cast<float>(tile % tilesX) + (su + 1) * 0.5f) / static_cast<float>(tilesX);
                const float tv =
                    (static_cast<float>(tile / tilesX) + (sv + 1) * 0.5f) / static_cast<float>(tilesY);
                cover = SplatAlpha(*shape, tu, tv) / 255.0f;
            } else {
                cover = Clamp01((1.0f - std::sqrt(su * su + sv * sv)) / kDabRim);
            }
            const auto value = static_cast<uint8_t>(cover * strength * 255.0f + 0.5f);
            uint8_t& texel = tex.pixels[(static_cast<size_t>(y) * static_cast<size_t>(tex.width) +
                                         static_cast<size_t>(x)) *
                                            4 +
                                        static_cast<size_t>(channel)];
            if (value > texel) {
                texel = value;
                changed = true;
            }
        }
    }
    ++splatCount_;
    if (changed) ++tex.version;
    return true;
}

}  // namespace tints
