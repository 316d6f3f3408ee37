// GL textures for the engine's RGBA8 Textures, re-uploaded when a texture's
// `version` changes (paint textures change while the game runs) and dropped once
// the game lets go of the texture.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Material.h"
#include "render/GL.h"

namespace tints::render {

class TextureCache {
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The GL name for t, uploaded or refreshed as needed; 0 for an empty texture.
    // `mipmaps` suits fixed art; paint changes too often to rebuild them.
    GLuint Get(const TextureRef& t, bool mipmaps = true);
    // A texture made the way Get makes one of this size (contents undefined), for
    // warming shaders up before the real ones arrive. The caller deletes it.
    GLuint MakeStandIn(int size, bool mipmaps);
    // Frees textures nobody holds any more. Call once a frame.
    void Sweep();
    // Uploads (whole or partial) since the cache was made, for the frame log.
    long Uploads() const { return uploads_; }

private:
    // Level 0 from `rgba`, then (with mipmaps) each level a 2 x 2 average of the one
    // before. Made here rather than with glGenerateMipmap, which a software driver
    // runs as a draw with a shader of its own to compile at the first texture.
    void Upload(int width, int height, const uint8_t* rgba, bool mipmaps, bool fresh);

    struct Entry {
        std::weak_ptr<Texture> source;
        GLuint name = 0;
        uint32_t version = 0;
        int width = 0, height = 0;
    };
    std::unordered_map<const Texture*, Entry> entries_;
    int sweepCountdown_ = 0;
    long uploads_ = 0;
    std::vector<uint8_t> mipScratch_;
};

}  // namespace tints::render
