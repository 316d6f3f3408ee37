#include "render/TextureCache.h"

namespace tints::render {

TextureCache::~TextureCache() {
    for (auto& [key, e] : entries_) glDeleteTextures(1, &e.name);
}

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
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (fresh || e.width != t->width || e.height != t->height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t->pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width, t->height, GL_RGBA, GL_UNSIGNED_BYTE, t->pixels.data());
    }
    if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    ++uploads_;
    e.source = t;
    e.version = t->version;
    e.width = t->width;
    e.height = t->height;
    return e.name;
}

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
