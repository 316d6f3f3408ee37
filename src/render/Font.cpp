/*
 * Turns code points into distance-field glyphs packed in one CPU-side atlas, and copies the
 * changed rows to a GL texture. Init reads the font's metrics and allocates the atlas, and has to
 * succeed before the rest gives real results. Get rasterises a glyph on first request, places it
 * on the current shelf and widens the dirty row range; Texture uploads that range and clears it.
 * Text drawing therefore needs its Get calls before Texture, or new glyphs wait for the next
 * upload.
 */
#include "render/Font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Log.h"

// stb_truetype (Debian's libstb-dev) is written for C compilers of every age;
// keep its warnings out of ours and its symbols private to this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace tints::render {

struct Font::Impl {
    stbtt_fontinfo info{};
    float bakeScale = 0;  // font units to atlas pixels
    float emScale = 0;    // font units to em
};

// Needs the GL context still current if a texture was made. It is defined here because Impl is
// complete only in this file.
Font::~Font() {
    if (texture_) glDeleteTextures(1, &texture_);
    delete impl_;
}

bool Font::Init(const unsigned char* data, size_t size, std::string* error) {
    if (!data || size < 12) {
        *error = "no font data";
        return false;
    }
    impl_ = new Impl;
    if (!stbtt_InitFont(&impl_->info, data, stbtt_GetFontOffsetForIndex(data, 0))) {
        *error = "the embedded font could not be read";
        return false;
    }
    impl_->bakeScale = stbtt_ScaleForMappingEmToPixels(&impl_->info, kBakeEm);
    // Every metric is scaled by this, so sizes come out in em units whatever the font's own grid
    // is.
    impl_->emScale = impl_->bakeScale / kBakeEm;
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&impl_->info, &asc, &desc, &gap);
    ascent_ = static_cast<float>(asc) * impl_->emScale;
    descent_ = static_cast<float>(desc) * impl_->emScale;
    // The descent is negative, so subtracting it adds the depth below the baseline.
    lineHeight_ = static_cast<float>(asc - desc + gap) * impl_->emScale;
    // calloc, not a vector's fill: the system's fresh pages are zero already, so the
    // rows no glyph reaches cost no memory.
    atlas_.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(atlasSize_) * static_cast<size_t>(atlasSize_), 1)));
    if (!atlas_) {
        *error = "no memory for the font atlas";
        return false;
    }
    ready_ = true;
    return true;
}

bool Font::BakeAhead(int count) {
    if (!ready_) return false;
    for (; aheadNext_ < 127 && count > 0; ++aheadNext_) {
        // Glyphs already cached cost nothing from count, so a call does its full share of new work
        // while candidates remain.
        if (glyphs_.count(aheadNext_)) continue;
        Get(aheadNext_);
        --count;
    }
    return aheadNext_ < 127;
}

const Font::Glyph& Font::Get(uint32_t cp) {
    auto it = glyphs_.find(cp);
    if (it != glyphs_.end()) return it->second;
    Glyph g;
    if (!ready_) return glyphs_[cp] = g;
    int index = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(cp));
    // Index 0 means the font has no such character. The result for '?' is stored under cp too,
    // sharing its atlas area. Excluding '?' itself ends the recursion when the font lacks even
    // that.
    if (index == 0 && cp != '?' && cp > 32) return glyphs_[cp] = Get('?');
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&impl_->info, index, &adv, &lsb);
    g.advance = static_cast<float>(adv) * impl_->emScale;
    int w = 0, h = 0, xo = 0, yo = 0;
    // The outline sits at 128 and each atlas pixel away changes the value by 128 / 8 = 16, so it
    // reaches 0 eight pixels outside.
    const float distScale = 128.0f / kSpread;
    unsigned char* sdf =
        stbtt_GetGlyphSDF(&impl_->info, impl_->bakeScale, index, kSpread, 128, distScale, &w, &h, &xo, &yo);
    // A blank character such as the space has no bitmap: it keeps its advance, and hasQuad stays
    // false.
    if (sdf && w > 0 && h > 0) {
        // Shelves fill left to right with a one-pixel gap, so filtering does not pick up a
        // neighbour. With shelfX_ at 990 and w at 40, 1031 exceeds 1024 and a new shelf starts
        // below the tallest glyph of this one.
        if (shelfX_ + w + 1 > atlasSize_) {
            shelfX_ = 1;
            shelfY_ += shelfH_ + 1;
            shelfH_ = 0;
        }
        if (shelfY_ + h + 1 > atlasSize_) {
            // The glyph is still cached with its advance, so text keeps its spacing; full_ only
            // limits the warning to one.
            if (!full_) Log::Warning("font atlas full: further characters are not drawn");
            full_ = true;
        } else {
            for (int row = 0; row < h; ++row)
                std::memcpy(atlas_.get() + static_cast<size_t>(shelfY_ + row) * static_cast<size_t>(atlasSize_) +
                                    static_cast<size_t>(shelfX_),
                            sdf + static_cast<size_t>(row) * static_cast<size_t>(w), static_cast<size_t>(w));
            const float inv = 1.0f / static_cast<float>(atlasSize_);
            g.u0 = static_cast<float>(shelfX_) * inv;
            g.v0 = static_cast<float>(shelfY_) * inv;
            g.u1 = static_cast<float>(shelfX_ + w) * inv;
            g.v1 = static_cast<float>(shelfY_ + h) * inv;
            // Bitmap rows run downwards from yo (pixels below the baseline).
            g.x0 = static_cast<float>(xo) / kBakeEm;
            g.x1 = static_cast<float>(xo + w) / kBakeEm;
            // The sign flips because the quad's y runs up. With yo = -36 and h = 48, the top is
            // 0.75 em and the bottom -0.25 em.
            g.y1 = static_cast<float>(-yo) / kBakeEm;
            g.y0 = static_cast<float>(-yo - h) / kBakeEm;
            g.hasQuad = true;
            // The range is half-open, and max <= min means nothing is waiting.
            if (dirtyMaxY_ <= dirtyMinY_) {
                dirtyMinY_ = shelfY_;
                dirtyMaxY_ = shelfY_ + h;
            } else {
                dirtyMinY_ = std::min(dirtyMinY_, shelfY_);
                dirtyMaxY_ = std::max(dirtyMaxY_, shelfY_ + h);
            }
            shelfX_ += w + 1;
            shelfH_ = std::max(shelfH_, h);
        }
    }
    if (sdf) stbtt_FreeSDF(sdf, nullptr);
    // References into an unordered_map survive later insertions, so callers may hold one glyph
    // while asking for another.
    return glyphs_[cp] = g;
}

float Font::Kerning(uint32_t a, uint32_t b) const {
    if (!ready_) return 0;
    return static_cast<float>(stbtt_GetCodepointKernAdvance(&impl_->info, static_cast<int>(a), static_cast<int>(b))) *
           impl_->emScale;
}

GLuint Font::Texture() {
    if (!ready_) return 0;
    const size_t row = static_cast<size_t>(atlasSize_);
    if (!texture_) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        // Made empty: only rows that glyphs reach are ever sampled, and they are
        // uploaded below, so the driver never touches the rest either.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlasSize_, atlasSize_, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    if (dirtyMaxY_ > dirtyMinY_) {
        // The blank rows above and under the glyphs go too: filtering at their edges reads them.
        const int begin = std::max(dirtyMinY_ - 1, 0), end = std::min(dirtyMaxY_ + 1, atlasSize_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        // Texels are single bytes, so rows are read as tightly packed whatever the atlas width.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, begin, atlasSize_, end - begin, GL_RED, GL_UNSIGNED_BYTE,
                        atlas_.get() + static_cast<size_t>(begin) * row);
        dirtyMinY_ = dirtyMaxY_ = 0;
        ++uploads_;
    }
    return texture_;
}

// Needs i < s.size() on entry. At least the lead byte is consumed, which guarantees progress.
uint32_t Font::NextCodepoint(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t c = byte(i++);
    if (c < 0x80) return c;
    int extra = (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : -1;
    if (extra < 0) return 0xfffd;
    // Keeps the lead byte's payload bits. For E2 82 AC, extra is 2 and the mask 0x0f leaves 2; the
    // two following bytes make it 0x82, then 0x20AC.
    uint32_t cp = c & (0x3f >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so the next call decodes it as a fresh start.
        if (i >= s.size() || (byte(i) & 0xc0) != 0x80) return 0xfffd;
        cp = (cp << 6) | (byte(i++) & 0x3f);
    }
    return cp;
}

}  // namespace tints::render
