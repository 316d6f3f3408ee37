/*
 * Builds each mesh on first request, uploads it into its own vertex array and buffers, and hands
 * out the same entry from then on. A nonzero vao marks an entry as built, for both the lookup and
 * the clean-up. Get and the destructor both need the GL context current.
 */
#include "render/MeshCache.h"

#include <cstddef>

#include "render/Meshes.h"

namespace tints::render {

MeshCache::~MeshCache() {
    for (auto& set : meshes_)
        for (GpuMesh& m : set) {
            if (!m.vao) continue;
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
}

const GpuMesh* MeshCache::Get(MeshKind kind, MeshDetail detail) {
    auto i = static_cast<size_t>(kind);
    if (kind == MeshKind::None || i >= kKinds) return nullptr;
    // Kinds without a far version share the Full entry, so they are not built and uploaded twice.
    if (!HasFarDetail(kind)) detail = MeshDetail::Full;
    GpuMesh& g = meshes_[static_cast<size_t>(detail)][i];
    if (g.vao) return &g;
    MeshData data = BuildMesh(kind, detail);
    // The entry stays unbuilt here, so the next request tries again.
    if (data.indices.empty()) return nullptr;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    // The vertex array records this binding, so it must be bound first and released before another
    // index buffer is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
    // Shaders must take position, normal and uv at locations 0, 1 and 2.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
    glBindVertexArray(0);
    g.indexCount = static_cast<GLsizei>(data.indices.size());
    g.twoSided = data.twoSided;
    return &g;
}

}  // namespace tints::render
