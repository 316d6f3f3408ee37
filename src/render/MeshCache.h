// GPU copies of the procedural shapes: built on first use, kept for the
// renderer's lifetime (there are only a dozen).
#pragma once

#include <array>

#include "platform/Material.h"
#include "render/GL.h"
#include "render/Meshes.h"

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

    // Null for MeshKind::None. A shape without coarser versions gives its full one, so
    // near and far objects of it still share one draw.
    const GpuMesh* Get(MeshKind kind, MeshDetail detail = MeshDetail::Full);

private:
    static constexpr size_t kKinds = static_cast<size_t>(MeshKind::Plane) + 1;
    static constexpr size_t kDetails = static_cast<size_t>(MeshDetail::Far) + 1;
    std::array<std::array<GpuMesh, kKinds>, kDetails> meshes_{};
};

}  // namespace tints::render
