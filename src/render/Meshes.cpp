/*
 * Builds the vertex and index lists of the procedural shapes and holds the size and detail rules
 * that go with them. BuildMesh turns a MeshDetail into segment counts and passes them to the
 * function for the shape, which fills a Builder and ends with Finish. Finish settles the winding
 * from the normals, so shape code may list corners in either direction but must give normals that
 * point outwards. BoundingRadius and HasFarDetail repeat facts about the shapes by hand and have
 * to change along with them.
 */
#include "render/Meshes.h"

#include <cmath>
#include <utility>

namespace tints::render {
namespace {

// Segments around round shapes: smooth at phone sizes, and few enough vertices that a
// CPU rasteriser keeps up with a screen full of them. Smaller on screen, fewer
// segments still make a silhouette within a pixel of the circle: n segments miss a
// circle of r pixels by r (1 - cos(pi / n)), so 12 do up to 24 pixels of radius, 16
// up to 48 and 24 up to 110.
struct Detail {
    int round, sphereRings, capsuleRows, torusTube;
};
constexpr Detail kFull{24, 14, 7, 10}, kMid{16, 10, 5, 8}, kFar{12, 8, 4, 6};
// Bounding radii in pixels up to which kFar and kMid will do. At 24 pixels, 12 segments miss the
// circle by 24 x (1 - cos 15°) = 0.82; at 48 pixels, 16 miss it by 0.92. New round counts there
// need new limits here.
constexpr float kFarPx = 24, kMidPx = 48;

const Detail& DetailOf(MeshDetail d) { return d == MeshDetail::Far ? kFar : d == MeshDetail::Mid ? kMid : kFull; }

struct Builder {
    MeshData m;

    // The normal may have any length but zero; Cone relies on that. Indices are 16 bits wide, so a
    // mesh must stay within 65536 vertices. Coin, the largest, has 624 at full detail.
    uint16_t Vertex(Vec3 p, Vec3 n, Vec2 uv) {
        m.vertices.push_back({p, n.Normalized(), uv});
        return static_cast<uint16_t>(m.vertices.size() - 1);
    }
    void Tri(uint16_t a, uint16_t b, uint16_t c) {
        m.indices.push_back(a);
        m.indices.push_back(b);
        m.indices.push_back(c);
    }
    // Corners go round the outline, in either direction; given crosswise they would fold the quad
    // over itself.
    void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
    // A flat face a-b-c-d with planar uv from the xy (or another) projection.
    void Face(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, Vec2 ua, Vec2 ub, Vec2 uc, Vec2 ud) {
        uint16_t i0 = Vertex(a, n, ua), i1 = Vertex(b, n, ub), i2 = Vertex(c, n, uc), i3 = Vertex(d, n, ud);
        Quad(i0, i1, i2, i3);
    }
    // Triangles are written in whatever order was handy; this turns each one so that
    // its geometric normal agrees with its vertex normals (outward).
    MeshData Finish(bool twoSided = false) {
        for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            const MeshVertex& a = m.vertices[m.indices[t]];
            const MeshVertex& b = m.vertices[m.indices[t + 1]];
            const MeshVertex& c = m.vertices[m.indices[t + 2]];
            Vec3 geo = Cross(b.position - a.position, c.position - a.position);
            // Only the sign matters, so nothing is normalized. On the top of Box, edges (1, 0, 0)
            // and (1, 0, 1) give (0, -1, 0) against a normal sum of (0, 3, 0): the dot product is
            // -3 and two indices trade places. A triangle without area gives 0 and stays as it is.
            if (Dot(geo, a.normal + b.normal + c.normal) < 0) std::swap(m.indices[t + 1], m.indices[t + 2]);
        }
        m.twoSided = twoSided;
        return std::move(m);
    }
};

Vec2 Planar(Vec3 p) { return {p.x + 0.5f, p.y + 0.5f}; }

MeshData Box() {
    Builder b;
    const float h = 0.5f;
    // +y (top): u along +x, v along +z, which is how paint lands on road panels.
    b.Face({-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}, {0, 1, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1});
    b.Face({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1});
    // The four sides carry u round the box in one direction: along +x here, +z on the +x face, -x
    // on the +z face, -z on the -x face. Each starts at 0 where its neighbour reached 1.
    b.Face({-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {0, 0, -1}, {0, 0}, {1, 0}, {1, 1}, {0, 1});
    b.Face({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1});
    b.Face({-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-1, 0, 0}, {1, 0}, {0, 0}, {0, 1}, {1, 1});
    b.Face({h, -h, -h}, {h, -h, h}, {h, h, h}, {h, h, -h}, {1, 0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1});
    return b.Finish();
}

// Rows of latitude from the top pole down, each lifted by its own y offset (a
// capsule is a sphere cut at the equator with the halves pulled apart).
struct LatRow {
    float lat, yOffset, v;
};

// Makes a grid of rows.size() by cols + 1 vertices and joins neighbouring rows with quads. The
// last column lies on the first but has u = 1; reusing column 0 would squeeze the whole texture
// backwards into the last segment. The row offset moves only the point, so normals stay those of a
// sphere.
MeshData RoundBody(const std::vector<LatRow>& rows, int cols) {
    Builder b;
    for (const LatRow& row : rows) {
        float y = std::cos(row.lat), r = std::sin(row.lat);
        for (int j = 0; j <= cols; ++j) {
            float lon = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(cols);
            Vec3 n{std::cos(lon) * r, y, std::sin(lon) * r};
            Vec3 p = n * 0.5f;
            p.y += row.yOffset;
            b.Vertex(p, n, {static_cast<float>(j) / cols, row.v});
        }
    }
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        for (int j = 0; j < cols; ++j) {
            auto at = [&](size_t ii, int jj) { return static_cast<uint16_t>(ii * (cols + 1) + static_cast<size_t>(jj)); };
            b.Quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
        }
    return b.Finish();
}

MeshData Sphere(const Detail& detail) {
    const int rings = detail.sphereRings;
    std::vector<LatRow> rows;
    for (int i = 0; i <= rings; ++i) {
        float f = static_cast<float>(i) / rings;
        rows.push_back({kPi * f, 0, 1 - f});
    }
    return RoundBody(rows, detail.round);
}

// Both halves include the equator, at y = 0.5 and y = -0.5, and the quads RoundBody puts between
// those two rows form the straight wall. Each cap is a quarter of the height and gets a quarter of
// v: 1 to 0.75 at the top, 0.25 to 0 at the bottom.
MeshData Capsule(const Detail& detail) {
    const int perHalf = detail.capsuleRows;
    std::vector<LatRow> rows;
    for (int i = 0; i <= perHalf; ++i) {
        float f = static_cast<float>(i) / perHalf;
        rows.push_back({kPi * 0.5f * f, 0.5f, 1 - f * 0.25f});
    }
    for (int i = 0; i <= perHalf; ++i) {
        float f = static_cast<float>(i) / perHalf;
        rows.push_back({kPi * 0.5f * (1 + f), -0.5f, 0.25f - f * 0.25f});
    }
    return RoundBody(rows, detail.round);
}

// A fan with its own two rim vertices per triangle. The direction of n also decides which way
// Finish turns the fan. The uv stays within 0 to 1 for a radius up to 0.5.
void Disc(Builder& b, float y, float radius, Vec3 n, int segs) {
    uint16_t centre = b.Vertex({0, y, 0}, n, {0.5f, 0.5f});
    for (int j = 0; j < segs; ++j) {
        float a0 = 2 * kPi * j / segs, a1 = 2 * kPi * (j + 1) / segs;
        Vec3 p0{std::cos(a0) * radius, y, std::sin(a0) * radius};
        Vec3 p1{std::cos(a1) * radius, y, std::sin(a1) * radius};
        uint16_t i0 = b.Vertex(p0, n, {p0.x + 0.5f, p0.z + 0.5f});
        uint16_t i1 = b.Vertex(p1, n, {p1.x + 0.5f, p1.z + 0.5f});
        b.Tri(centre, i0, i1);
    }
}

// The wall is a run of vertex pairs, bottom at even and top at odd indices, with the first pair
// repeated at u = 1 for the seam. The caps bring their own vertices because the rim needs a second
// normal to look sharp.
MeshData Cylinder(const Detail& detail) {
    Builder b;
    const int segs = detail.round;
    for (int j = 0; j <= segs; ++j) {
        float a = 2 * kPi * j / segs;
        Vec3 n{std::cos(a), 0, std::sin(a)};
        float u = static_cast<float>(j) / segs;
        b.Vertex({n.x * 0.5f, -1, n.z * 0.5f}, n, {u, 0});
        b.Vertex({n.x * 0.5f, 1, n.z * 0.5f}, n, {u, 1});
    }
    for (int j = 0; j < segs; ++j) {
        auto k = static_cast<uint16_t>(j * 2);
        b.Quad(k, static_cast<uint16_t>(k + 2), static_cast<uint16_t>(k + 3), static_cast<uint16_t>(k + 1));
    }
    Disc(b, 1, 0.5f, {0, 1, 0}, segs);
    Disc(b, -1, 0.5f, {0, -1, 0}, segs);
    return b.Finish();
}

MeshData Cone(const Detail& detail) {
    Builder b;
    const int segs = detail.round;
    // An apex has no single normal, so each segment gets a tip vertex of its own, shaded for the
    // segment's middle angle.
    for (int j = 0; j < segs; ++j) {
        float a0 = 2 * kPi * j / segs, a1 = 2 * kPi * (j + 1) / segs, am = (a0 + a1) * 0.5f;
        // The wall goes 0.5 inwards for 1 upwards, and (1, 0.5) is at right angles to (-0.5, 1);
        // hence y = 0.5 beside a radial part of length 1.
        auto side = [](float a) { return Vec3{std::cos(a), 0.5f, std::sin(a)}; };
        Vec3 p0{std::cos(a0) * 0.5f, -0.5f, std::sin(a0) * 0.5f};
        Vec3 p1{std::cos(a1) * 0.5f, -0.5f, std::sin(a1) * 0.5f};
        uint16_t i0 = b.Vertex(p0, side(a0), {static_cast<float>(j) / segs, 0});
        uint16_t i1 = b.Vertex(p1, side(a1), {static_cast<float>(j + 1) / segs, 0});
        uint16_t tip = b.Vertex({0, 0.5f, 0}, side(am), {(j + 0.5f) / segs, 1});
        b.Tri(i0, i1, tip);
    }
    Disc(b, -0.5f, 0.5f, {0, -1, 0}, segs);
    return b.Finish();
}

MeshData QuadMesh() {
    Builder b;
    b.Face({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1}, {0, 0}, {1, 0},
           {1, 1}, {0, 1});
    return b.Finish(true);
}

MeshData Plane() {
    Builder b;
    const int cells = 10;
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j) {
            float u = static_cast<float>(j) / cells, v = static_cast<float>(i) / cells;
            b.Vertex({u * 10 - 5, 0, v * 10 - 5}, {0, 1, 0}, {u, v});
        }
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            auto at = [&](int ii, int jj) { return static_cast<uint16_t>(ii * (cells + 1) + jj); };
            b.Quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
        }
    return b.Finish();
}

// Pairs of outer and inner points, indexed like the wall of Cylinder. The uv is cut from a flat
// picture of the whole disc, so the middle of the texture falls in the hole.
MeshData Ring(const Detail& detail) {
    Builder b;
    const int segs = detail.round;
    for (int j = 0; j <= segs; ++j) {
        float a = 2 * kPi * j / segs;
        Vec3 d{std::cos(a), 0, std::sin(a)};
        Vec3 outer = d * 0.5f, inner = d * 0.4f;
        b.Vertex(outer, {0, 1, 0}, {outer.x + 0.5f, outer.z + 0.5f});
        b.Vertex(inner, {0, 1, 0}, {inner.x + 0.5f, inner.z + 0.5f});
    }
    for (int j = 0; j < segs; ++j) {
        auto k = static_cast<uint16_t>(j * 2);
        b.Quad(k, static_cast<uint16_t>(k + 2), static_cast<uint16_t>(k + 3), static_cast<uint16_t>(k + 1));
    }
    return b.Finish(true);
}

MeshData Torus(const Detail& detail) {
    Builder b;
    const int segs = detail.round;
    const int tube = detail.torusTube;
    // R + r = 0.5 makes the outer diameter 1, which BoundingRadius counts on; R - r = 0.3 is the
    // radius of the hole.
    const float R = 0.4f, r = 0.1f;
    for (int i = 0; i <= segs; ++i) {
        float a = 2 * kPi * i / segs;
        Vec3 d{std::cos(a), 0, std::sin(a)};
        for (int j = 0; j <= tube; ++j) {
            float t = 2 * kPi * j / tube;
            // A unit vector, since d is flat and of length 1: t = 0 points away from the axis, t =
            // pi towards it.
            Vec3 n = d * std::cos(t) + Vec3{0, std::sin(t), 0};
            b.Vertex(d * R + n * r, n, {static_cast<float>(i) / segs, static_cast<float>(j) / tube});
        }
    }
    for (int i = 0; i < segs; ++i)
        for (int j = 0; j < tube; ++j) {
            auto at = [&](int ii, int jj) { return static_cast<uint16_t>(ii * (tube + 1) + jj); };
            b.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return b.Finish();
}

MeshData Arch(const Detail& detail) {
    Builder b;
    const int segs = detail.round;
    // The centre line: up the left leg, over the top, down the right leg, with the
    // outward direction at each point (in the xy plane).
    struct PathPoint {
        Vec3 p, out;
    };
    std::vector<PathPoint> path;
    const float rc = 0.45f, half = 0.05f, depth = 0.1f;
    path.push_back({{-rc, -0.5f, 0}, {-1, 0, 0}});
    // The top is half a circle and takes half the segments: 24 give 13 points, 15 with the feet.
    // The angle falls from pi to 0, so the arc's ends face the same way as the feet and the legs
    // come out straight.
    for (int i = 0; i <= segs / 2; ++i) {
        float a = kPi - kPi * static_cast<float>(i) / (segs / 2);
        Vec3 out{std::cos(a), std::sin(a), 0};
        path.push_back({out * rc, out});
    }
    path.push_back({{rc, -0.5f, 0}, {1, 0, 0}});

    auto strip = [&](auto corner, Vec3 (*normal)(const PathPoint&)) {
        // Each strip adds its own vertices and counts its indices from here; sharing them between
        // strips would blend the normals across the edges.
        auto first = static_cast<uint16_t>(b.m.vertices.size());
        for (const PathPoint& pp : path) {
            Vec3 p0 = corner(pp, 0), p1 = corner(pp, 1);
            b.Vertex(p0, normal(pp), Planar(p0));
            b.Vertex(p1, normal(pp), Planar(p1));
        }
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            auto k = static_cast<uint16_t>(first + i * 2);
            b.Quad(k, static_cast<uint16_t>(k + 2), static_cast<uint16_t>(k + 3), static_cast<uint16_t>(k + 1));
        }
    };
    // Outer and inner faces span the depth; front and back faces span the tube.
    strip([&](const PathPoint& pp, int s) { return pp.p + pp.out * half + Vec3{0, 0, s ? depth : -depth}; },
          [](const PathPoint& pp) { return pp.out; });
    strip([&](const PathPoint& pp, int s) { return pp.p - pp.out * half + Vec3{0, 0, s ? depth : -depth}; },
          [](const PathPoint& pp) { return -pp.out; });
    strip([&](const PathPoint& pp, int s) { return pp.p + pp.out * (s ? half : -half) + Vec3{0, 0, -depth}; },
          [](const PathPoint&) { return Vec3{0, 0, -1}; });
    strip([&](const PathPoint& pp, int s) { return pp.p + pp.out * (s ? half : -half) + Vec3{0, 0, depth}; },
          [](const PathPoint&) { return Vec3{0, 0, 1}; });
    // Closes the feet, from 0.4 to 0.5 on either side. Mirroring reverses the corner order of one
    // foot, which Finish evens out.
    for (float side : {-1.0f, 1.0f}) {
        float x0 = side * (rc - half), x1 = side * (rc + half);
        b.Face({x0, -0.5f, -depth}, {x1, -0.5f, -depth}, {x1, -0.5f, depth}, {x0, -0.5f, depth}, {0, -1, 0},
               {0, 0}, {1, 0}, {1, 1}, {0, 1});
    }
    return b.Finish();
}

MeshData Coin(const Detail& detail) {
    Builder b;
    const int segs = detail.round;
    const float rimOuter = 0.5f, rimInner = 0.38f, rimZ = 0.06f, faceZ = 0.04f;
    auto at = [](float a, float r, float z) { return Vec3{std::cos(a) * r, std::sin(a) * r, z}; };
    // Each segment adds 26 vertices: 11 a side (4 rim band, 3 face wedge, 4 step) and 4 for the
    // outer edge. Surfaces that meet at an edge need separate normals, while the radial normals of
    // neighbouring segments agree, so the round walls still shade smoothly.
    for (int j = 0; j < segs; ++j) {
        float a0 = 2 * kPi * j / segs, a1 = 2 * kPi * (j + 1) / segs;
        Vec3 n0{std::cos(a0), std::sin(a0), 0}, n1{std::cos(a1), std::sin(a1), 0};
        for (float s : {-1.0f, 1.0f}) {
            Vec3 fn{0, 0, s};
            // Raised rim band and the recessed face.
            Vec3 r0 = at(a0, rimOuter, s * rimZ), r1 = at(a1, rimOuter, s * rimZ);
            Vec3 q0 = at(a0, rimInner, s * rimZ), q1 = at(a1, rimInner, s * rimZ);
            b.Face(r0, r1, q1, q0, fn, Planar(r0), Planar(r1), Planar(q1), Planar(q0));
            uint16_t c = b.Vertex({0, 0, s * faceZ}, fn, {0.5f, 0.5f});
            Vec3 f0 = at(a0, rimInner, s * faceZ), f1 = at(a1, rimInner, s * faceZ);
            // C++ leaves the order of these two Vertex calls open. Each returns the index of its
            // own vertex, so the triangle is the same either way.
            b.Tri(c, b.Vertex(f0, fn, Planar(f0)), b.Vertex(f1, fn, Planar(f1)));
            // The step from rim down to the face looks inwards.
            uint16_t w0 = b.Vertex(q0, -n0, Planar(q0)), w1 = b.Vertex(q1, -n1, Planar(q1));
            uint16_t w2 = b.Vertex(f1, -n1, Planar(f1)), w3 = b.Vertex(f0, -n0, Planar(f0));
            b.Quad(w0, w1, w2, w3);
        }
        Vec3 e0 = at(a0, rimOuter, -rimZ), e1 = at(a1, rimOuter, -rimZ);
        Vec3 e2 = at(a1, rimOuter, rimZ), e3 = at(a0, rimOuter, rimZ);
        uint16_t i0 = b.Vertex(e0, n0, Planar(e0)), i1 = b.Vertex(e1, n1, Planar(e1));
        uint16_t i2 = b.Vertex(e2, n1, Planar(e2)), i3 = b.Vertex(e3, n0, Planar(e3));
        b.Quad(i0, i1, i2, i3);
    }
    return b.Finish();
}

MeshData Ramp() {
    Builder b;
    const float h = 0.5f;
    // The slope climbs along (0, 1, 1); this is at right angles to it and points out of the solid.
    Vec3 slopeN = Vec3{0, 1, -1}.Normalized();
    b.Face({-h, -h, -h}, {h, -h, -h}, {h, h, h}, {-h, h, h}, slopeN, {0, 0}, {1, 0}, {1, 1}, {0, 1});
    b.Face({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1});
    b.Face({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1});
    // The sides are triangles because the low end has no height. One corner order serves both, as
    // Finish turns each to its n.
    for (float x : {-h, h}) {
        Vec3 n{x > 0 ? 1.0f : -1.0f, 0, 0};
        uint16_t a = b.Vertex({x, -h, -h}, n, {0, 0});
        uint16_t c = b.Vertex({x, -h, h}, n, {1, 0});
        uint16_t d = b.Vertex({x, h, h}, n, {1, 1});
        b.Tri(a, c, d);
    }
    return b.Finish();
}

}  // namespace

float BoundingRadius(MeshKind kind) {
    // As tight as each shape allows: the radius also picks the detail, and a sphere
    // judged by its cube's corners kept all its segments until half this size.
    switch (kind) {
        case MeshKind::Plane: return 7.08f;     // corners of the 10 x 10 square
        case MeshKind::Cylinder: return 1.12f;  // rim of the end caps
        case MeshKind::Capsule: return 1.001f;  // the poles
        case MeshKind::Sphere:
        case MeshKind::Ring:
        case MeshKind::Torus: return 0.501f;  // the outer edge
        case MeshKind::Coin: return 0.51f;    // the rim, 0.06 out of its plane
        case MeshKind::Cone: return 0.71f;    // rim of the base
        case MeshKind::Arch: return 0.72f;    // feet of the legs, at the front and back
        case MeshKind::None: return 0;
        default: return 0.87f;  // corners of the unit cube
    }
}

// The kinds listed as false are those whose builders take no Detail in BuildMesh, besides None.
// Keep the two in step: a new shape counts as having coarser versions unless it is listed.
bool HasFarDetail(MeshKind kind) {
    switch (kind) {
        case MeshKind::Box:
        case MeshKind::Quad:
        case MeshKind::Ramp:
        case MeshKind::Plane:
        case MeshKind::None: return false;
        default: return true;
    }
}

int RoundSegments(MeshDetail detail) { return DetailOf(detail).round; }

// Written as !(x > 0) so that NaN gets full detail too, along with zero and negative radii. The
// limits belong to the coarser side: 24 gives Far, 24.5 and 48 give Mid, 48.5 gives Full.
MeshDetail DetailFor(float radiusPx) {
    if (!(radiusPx > 0)) return MeshDetail::Full;  // reaching behind the eye
    if (radiusPx <= kFarPx) return MeshDetail::Far;
    if (radiusPx <= kMidPx) return MeshDetail::Mid;
    return MeshDetail::Full;
}

// Shapes called without d come out the same at each detail. None yields an empty mesh, with no
// vertices or indices, so callers must be ready for that.
MeshData BuildMesh(MeshKind kind, MeshDetail detail) {
    const Detail& d = DetailOf(detail);
    switch (kind) {
        case MeshKind::Box: return Box();
        case MeshKind::Sphere: return Sphere(d);
        case MeshKind::Cylinder: return Cylinder(d);
        case MeshKind::Quad: return QuadMesh();
        case MeshKind::Arch: return Arch(d);
        case MeshKind::Coin: return Coin(d);
        case MeshKind::Ramp: return Ramp();
        case MeshKind::Ring: return Ring(d);
        case MeshKind::Cone: return Cone(d);
        case MeshKind::Torus: return Torus(d);
        case MeshKind::Capsule: return Capsule(d);
        case MeshKind::Plane: return Plane();
        case MeshKind::None: break;
    }
    return {};
}

}  // namespace tints::render
