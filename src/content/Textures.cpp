// Small textures drawn in code, so the game ships without image files. Where nothing
// draws the scene they keep their names and sizes but are left blank.
#include <cmath>

#include "content/SceneKit.h"
#include "platform/Engine.h"
#include "platform/Random.h"

namespace tints::content {

namespace {

void Put(Texture& t, int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
    uint8_t* p = &t.pixels[static_cast<size_t>((y * t.width + x) * 4)];
    p[0] = static_cast<uint8_t>(Clamp01(c.r) * 255);
    p[1] = static_cast<uint8_t>(Clamp01(c.g) * 255);
    p[2] = static_cast<uint8_t>(Clamp01(c.b) * 255);
    p[3] = static_cast<uint8_t>(Clamp01(c.a) * 255);
}

}  // namespace

TextureRef CrackTexture() {
    constexpr int kSize = 128;
    TextureRef t = Texture::Make("CrackTex", kSize, kSize, Color::White());
    if (!Engine::Current().sceneDrawn) return t;  // only the picture reads the pixels
    // Cracks branch out from a few impact points; a fixed seed keeps the look stable.
    Random rng;
    rng.Seed(7);
    const Color crack{0.16f, 0.13f, 0.22f, 1};
    for (int impact = 0; impact < 3; ++impact) {
        const float cx = rng.Range(0.25f, 0.75f) * kSize, cy = rng.Range(0.3f, 0.7f) * kSize;
        for (int branch = 0; branch < 7; ++branch) {
            float x = cx, y = cy;
            float a = rng.Range(0.0f, 2 * kPi);
            const int steps = static_cast<int>(rng.Range(18.0f, 40.0f));
            for (int s = 0; s < steps; ++s) {
                a += rng.Range(-0.5f, 0.5f);
                x += std::cos(a) * 1.6f;
                y += std::sin(a) * 1.6f;
                const int px = static_cast<int>(x), py = static_cast<int>(y);
                Put(*t, px, py, crack);
                if (s < steps / 2) Put(*t, px + 1, py, crack);
            }
        }
    }
    t->version = 1;
    return t;
}

TextureRef SplatTexture() {
    constexpr int kSize = 64;
    TextureRef t = Texture::Make("Splat", kSize, kSize, Color::Clear());
    if (!Engine::Current().sceneDrawn) return t;  // only the picture reads the pixels
    // A blob with a wavy rim and a few drops around it, white so the material tints it.
    // The drops' centres are the same for every pixel: worked out once, not 4,096 times.
    struct Drop {
        float x, y, size;
    };
    Drop drops[6];
    for (int d = 0; d < 6; ++d) {
        const float da = static_cast<float>(d) * 1.07f + 0.4f;
        const float dr = 0.72f + 0.1f * static_cast<float>(d % 3);
        drops[d] = {std::cos(da) * dr, std::sin(da) * dr, 0.07f + 0.025f * static_cast<float>(d % 2)};
    }
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / kSize * 2 - 1;
            const float v = (static_cast<float>(y) + 0.5f) / kSize * 2 - 1;
            const float r = std::sqrt(u * u + v * v);
            // The rim never reaches 0.7 (0.55 + 0.08 + 0.05): outside it only drops can
            // cover, and the angle, the dearest part, is not needed.
            float cover = 0;
            if (r < 0.7f) {
                const float ang = std::atan2(v, u);
                const float rim = 0.55f + 0.08f * std::sin(ang * 5) + 0.05f * std::sin(ang * 11 + 1.3f);
                cover = Clamp01((rim - r) * 18);
            }
            for (const Drop& d : drops) {
                const float du = u - d.x, dv = v - d.y;
                cover = std::fmax(cover, Clamp01((d.size - std::sqrt(du * du + dv * dv)) * 30));
            }
            Put(*t, x, y, Color{1, 1, 1, cover});
        }
    }
    t->version = 1;
    return t;
}

}  // namespace tints::content
