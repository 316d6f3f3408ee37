// GPU copies of the procedural shapes: built on first use, kept for the
// renderer's lifetime (there are only a dozen).
#pragma once

#include <array>

#include "platform/Material.h"
#include "render/GL.h"

namespace tints::render {

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    bool twoSided = false;
};

class MeshCache {
public:
    MeshCache() = default;
    ~MeshCache();
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;

    // Null for MeshKind::None.
    const GpuMesh* Get(MeshKind kind);

private:
    static constexpr size_t kKinds = static_cast<size_t>(MeshKind::Plane) + 1;
    std::array<GpuMesh, kKinds> meshes_{};
};

}  // namespace tints::render
