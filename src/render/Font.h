// The UI font: the embedded DejaVu Sans Bold, rasterised by stb_truetype into
// signed-distance glyphs on demand and cached in one atlas texture. Distance
// glyphs stay sharp at every size the canvas scales them to and give outlines
// for free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/GL.h"

namespace tints::render {

class Font {
public:
    // Glyph size in the atlas: one em is this many atlas pixels.
    static constexpr float kBakeEm = 48;
    // Distance range on each side of an outline, in atlas pixels.
    static constexpr int kSpread = 8;

    struct Glyph {
        float advance = 0;                          // em units
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;       // quad in em units from the pen, y up
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;       // atlas uv
        bool hasQuad = false;
    };

    Font() = default;
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // `data` must outlive the font (the embedded bytes do).
    bool Init(const unsigned char* data, size_t size, std::string* error);
    bool Ready() const { return ready_; }

    // Rasterised on first use; characters the font lacks show as '?'.
    const Glyph& Get(uint32_t codepoint);
    // Rasterises up to `count` more of printable ASCII ahead of use, a few each frame
    // after the first: starting the game rasterises only what its first frame shows,
    // and later texts find their glyphs ready. False once they all are.
    bool BakeAhead(int count);
    float Kerning(uint32_t a, uint32_t b) const;  // em units
    float Ascent() const { return ascent_; }       // em units above the baseline
    float Descent() const { return descent_; }     // em units below (negative)
    float LineHeight() const { return lineHeight_; }

    // Uploads glyphs added since the last call; binds nothing else.
    GLuint Texture();
    // Atlas uploads (whole or partial) so far, for the frame log.
    long Uploads() const { return uploads_; }

    // Decodes one UTF-8 code point starting at text[i] and advances i (bad bytes
    // give U+FFFD, never an endless loop).
    static uint32_t NextCodepoint(std::string_view text, size_t& i);

private:
    struct Impl;
    Impl* impl_ = nullptr;
    bool ready_ = false;
    float ascent_ = 0.8f, descent_ = -0.2f, lineHeight_ = 1.2f;
    std::unordered_map<uint32_t, Glyph> glyphs_;
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], Free> atlas_;
    int atlasSize_ = 1024;
    int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
    int dirtyMinY_ = 0, dirtyMaxY_ = 0;  // rows to upload
    long uploads_ = 0;
    GLuint texture_ = 0;
    bool full_ = false;
    uint32_t aheadNext_ = 32;  // BakeAhead's next candidate
};

}  // namespace tints::render
