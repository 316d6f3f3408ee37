/*
 * Keeps one GL texture per live engine texture, keyed by its address, and builds mip levels on the
 * CPU. Get compares the stored version and size with the source and passes changed pixels to
 * Upload; Sweep later frees names whose source has expired. Entries hold weak pointers, so the
 * cache does not keep a texture alive.
 */
#include "render/TextureCache.h"

#include <algorithm>

namespace tints::render {

TextureCache::~TextureCache() {
    for (auto& [key, e] : entries_) glDeleteTextures(1, &e.name);
}

// A hit binds nothing, while an upload leaves the texture bound to the active unit, so callers
// cannot count on the binding.
GLuint TextureCache::Get(const TextureRef& t, bool mipmaps) {
    if (!t || t->width <= 0 || t->height <= 0 ||
        t->pixels.size() < static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4)
        return 0;
    Entry& e = entries_[t.get()];
    // The same address may come back for a new texture after the old one died.
    if (e.name && e.source.expired()) {
        glDeleteTextures(1, &e.name);
        e = Entry{};
    }
    if (e.name && e.version == t->version && e.width == t->width && e.height == t->height) return e.name;
    bool fresh = !e.name;
    if (fresh) glGenTextures(1, &e.name);
    glBindTexture(GL_TEXTURE_2D, e.name);
    // A new size needs new storage under the same GL name; with the size unchanged the pixels are
    // overwritten in place.
    Upload(t->width, t->height, t->pixels.data(), mipmaps, fresh || e.width != t->width || e.height != t->height);
    ++uploads_;
    e.source = t;
    e.version = t->version;
    e.width = t->width;
    e.height = t->height;
    return e.name;
}

void TextureCache::Upload(int w, int h, const uint8_t* rgba, bool mipmaps, bool fresh) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (fresh) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
    if (!mipmaps) return;
    // Level k + 1 goes into the back half of the scratch while level k is read from
    // the front (or from rgba for level 0).
    const size_t base = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    // Level 1 takes at most half of level 0, reached when one side is 1: for 8 x 1, base is 32
    // bytes and level 1 is 16, written at offset 32.
    mipScratch_.resize(base + base / 2 + 16);
    const uint8_t* src = rgba;
    uint8_t* dst = mipScratch_.data() + base;
    for (int level = 1; w > 1 || h > 1; ++level) {
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x) {
                // Once a side is down to 1, the clamp makes both samples hit the same texel. An
                // odd side loses its last column or row: with w = 5, nw is 2 and columns 0 to 3
                // are read.
                const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
                auto at = [&](int xx, int yy) { return src + (static_cast<size_t>(yy) * static_cast<size_t>(w) + static_cast<size_t>(xx)) * 4; };
                uint8_t* out = dst + (static_cast<size_t>(y) * static_cast<size_t>(nw) + static_cast<size_t>(x)) * 4;
                // Adding 2 before the division rounds to nearest: 10 + 11 + 11 + 11 = 43 gives 11,
                // not 10.
                for (int c = 0; c < 4; ++c)
                    out[c] = static_cast<uint8_t>((at(x0, y0)[c] + at(x1, y0)[c] + at(x0, y1)[c] + at(x1, y1)[c] + 2) / 4);
            }
        if (fresh)
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, dst);
        else
            glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, nw, nh, GL_RGBA, GL_UNSIGNED_BYTE, dst);
        // The next level reads this one: move it to the front of the scratch.
        std::copy(dst, dst + static_cast<size_t>(nw) * static_cast<size_t>(nh) * 4, mipScratch_.data());
        src = mipScratch_.data();
        w = nw;
        h = nh;
    }
}

// The name is not entered in entries_, so neither Sweep nor the destructor frees it.
GLuint TextureCache::MakeStandIn(int size, bool mipmaps) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 255);
    Upload(size, size, pixels.data(), mipmaps, true);
    return name;
}

// The countdown starts at 0, so the first call looks and the next 63 return early.
void TextureCache::Sweep() {
    // Expired entries are rare (a scene reload); looking every 64 frames is plenty.
    if (--sweepCountdown_ > 0) return;
    sweepCountdown_ = 64;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.source.expired()) {
            glDeleteTextures(1, &it->second.name);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tints::render
