// The procedural shapes behind MeshKind, built on the CPU (no GL here).
//
// Every shape is one unit big so that a scene sizes it with the object's scale:
//   Box       cube 1 x 1 x 1 centred on the origin. Top face uv: u = x + 0.5, v = z + 0.5
//   Sphere    diameter 1, uv longitude / latitude
//   Cylinder  diameter 1, height 2 (y -1..1), axis y
//   Capsule   diameter 1, height 2 (y -1..1), axis y
//   Cone      base diameter 1 at y = -0.5, apex at y = +0.5
//   Quad      1 x 1 in the xy plane facing -z (towards a camera looking along +z); two-sided
//   Plane     10 x 10 in the xz plane at y = 0 facing +y; uv 0..1 over its extent
//   Ring      flat annulus in the xz plane, outer diameter 1, inner 0.8; two-sided
//   Torus     lying in the xz plane, ring radius 0.4, tube radius 0.1
//   Arch      a doorway in the xy plane: two legs from y = -0.5 and a half-circle top,
//             1 wide, 1 tall, 0.2 deep (z), tube 0.1 thick; uv = (x + 0.5, y + 0.5) so a
//             vertical texture offset sweeps a glow up and over it
//   Coin      disc of diameter 1 facing +-z with a raised rim, 0.12 thick
//   Ramp      wedge filling the unit cube: rises from the bottom edge at z = -0.5 to the
//             top edge at z = +0.5 (the pair runs up it along +z)
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Material.h"
#include "platform/Math.h"

namespace tints::render {

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;  // triangles, counter-clockwise seen from outside
    bool twoSided = false;
};

// Fewer segments around round shapes for objects smaller on screen (Mid, then Far).
enum class MeshDetail { Full, Mid, Far };

MeshData BuildMesh(MeshKind kind, MeshDetail detail = MeshDetail::Full);
// Whether the shape has coarser versions (flat shapes do not).
bool HasFarDetail(MeshKind kind);
// Segments around a round shape at a detail.
int RoundSegments(MeshDetail detail);
// The coarsest detail whose round silhouette stays within a pixel of the circle for
// an object whose bounding radius is `radiusPx` pixels on screen.
MeshDetail DetailFor(float radiusPx);

// Radius of a sphere about the origin holding the whole shape (for culling).
float BoundingRadius(MeshKind kind);

}  // namespace tints::render
