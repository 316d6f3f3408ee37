#include "platform/Physics.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/Engine.h"

namespace tints {

void Collider::OnEnable() { Engine::Current().AddCollider(this); }
void Collider::OnDisable() { Engine::Current().RemoveCollider(this); }

namespace {
// World box around the local box lo..hi under world.
void BoxBounds(const Mat4& w, Vec3 lo, Vec3 hi, Vec3& wlo, Vec3& whi) {
    // Each world coordinate of a transformed point is linear in each local one: take
    // the smaller and larger term per axis.
    const float los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
    float mins[3], maxs[3];
    for (int r = 0; r < 3; ++r) {
        float a = w.At(r, 3), b = a;
        for (int i = 0; i < 3; ++i) {
            float p = w.At(r, i) * los[i], q = w.At(r, i) * his[i];
            a += std::min(p, q);
            b += std::max(p, q);
        }
        mins[r] = a;
        maxs[r] = b;
    }
    wlo = {mins[0], mins[1], mins[2]};
    whi = {maxs[0], maxs[1], maxs[2]};
}
}  // namespace

void BoxCollider::WorldBounds(const Mat4& w, Vec3& lo, Vec3& hi) const {
    Vec3 half = size * 0.5f;
    BoxBounds(w, center - half, center + half, lo, hi);
}

void SphereCollider::WorldBounds(const Mat4& w, Vec3& lo, Vec3& hi) const {
    Vec3 r{std::fabs(radius), std::fabs(radius), std::fabs(radius)};
    BoxBounds(w, center - r, center + r, lo, hi);
}

std::optional<float> BoxCollider::Intersect(Vec3 o, Vec3 d, Vec3& n) const {
    Vec3 half = size * 0.5f;
    Vec3 lo = center - half, hi = center + half;
    float tmin = -INFINITY, tmax = INFINITY;
    int axis = -1;
    float sign = 1;
    const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
    const float los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(ds[i]) < 1e-12f) {
            if (os[i] < los[i] || os[i] > his[i]) return std::nullopt;
            continue;
        }
        float t1 = (los[i] - os[i]) / ds[i], t2 = (his[i] - os[i]) / ds[i];
        float s = -1;
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1;
        }
        if (t1 > tmin) {
            tmin = t1;
            axis = i;
            sign = s;
        }
        if (t2 < tmax) tmax = t2;
        if (tmin > tmax) return std::nullopt;
    }
    if (tmax < 0) return std::nullopt;
    if (tmin < 0) {
        // Starting inside the box counts as a hit at the origin, as ray tests from
        // inside a collider's volume should not tunnel.
        n = Vec3{-d.x, -d.y, -d.z}.Normalized();
        return 0.0f;
    }
    n = Vec3{axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f};
    return tmin;
}

std::optional<float> SphereCollider::Intersect(Vec3 o, Vec3 d, Vec3& n) const {
    Vec3 oc = o - center;
    float a = Dot(d, d);
    if (a < 1e-20f) return std::nullopt;
    float b = Dot(oc, d);
    float c = Dot(oc, oc) - radius * radius;
    float disc = b * b - a * c;
    if (disc < 0) return std::nullopt;
    float sq = std::sqrt(disc);
    float t = (-b - sq) / a;
    if (t < 0) t = (-b + sq) / a;
    if (t < 0) return std::nullopt;
    if (c < 0) t = 0;  // inside
    n = (oc + d * t).Normalized();
    return t;
}

const std::string& RayHit::Name() const {
    static const std::string empty;
    GameObject* o = object.Get();
    return o ? o->Name() : empty;
}

std::optional<RayHit> Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask) {
    return Engine::Current().Raycast(origin, direction, maxDistance, mask);
}

// ---------------------------------------------------------------- collider registry

namespace {
// Cells along z. Rays of the game are short (a step ahead, a drop below), track
// pieces a few units long: 4 units keeps both to a cell or two.
constexpr float kCellLength = 4.0f;
// A collider longer than this many cells is tested by every ray of its layer.
constexpr int kMaxCellsPerCollider = 64;

// Room for any float z: beyond this a collider or a ray goes to the wide checks.
constexpr float kGridLimit = 1.0e6f;

// floor(z / kCellLength) for |z| up to a few times kGridLimit, without a call to floorf.
int CellOf(float z) {
    const float q = z / kCellLength;
    const int i = static_cast<int>(q);
    return static_cast<float>(i) > q ? i - 1 : i;
}

void EraseFrom(std::vector<Collider*>& list, const Collider* c) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == c) {
            list[i] = list.back();
            list.pop_back();
            return;
        }
}
}  // namespace

void Engine::AddCollider(Collider* c) {
    Collider::Placement& p = c->placement_.p;
    if (p.index >= 0) return;
    p.seq = nextColliderSeq_++;
    p.index = static_cast<int>(colliders_.size());
    colliders_.push_back(c);
    c->Object().enabledColliders_ += 1;
    p.staleIndex = static_cast<int>(staleColliders_.size());
    staleColliders_.push_back(c);
}

void Engine::RemoveCollider(Collider* c) {
    Collider::Placement& p = c->placement_.p;
    if (p.index < 0) return;
    // Swap and pop: the order of the list means nothing (ties go by seq).
    Collider* last = colliders_.back();
    colliders_[static_cast<size_t>(p.index)] = last;
    last->placement_.p.index = p.index;
    colliders_.pop_back();
    p.index = -1;
    c->Object().enabledColliders_ -= 1;
    if (p.staleIndex >= 0) {
        Collider* s = staleColliders_.back();
        staleColliders_[static_cast<size_t>(p.staleIndex)] = s;
        s->placement_.p.staleIndex = p.staleIndex;
        staleColliders_.pop_back();
        p.staleIndex = -1;
    }
    UnplaceCollider(c);
}

void Engine::CollidersMoved(GameObject& obj) {
    for (const auto& comp : obj.components_) {
        if (!comp->isCollider_) continue;
        auto* c = static_cast<Collider*>(comp.get());
        Collider::Placement& p = c->placement_.p;
        if (p.index < 0 || p.staleIndex >= 0) continue;
        p.staleIndex = static_cast<int>(staleColliders_.size());
        staleColliders_.push_back(c);
    }
}

void Engine::UnplaceCollider(Collider* c) {
    Collider::Placement& p = c->placement_.p;
    if (p.layer < 0) return;
    ColliderGrid& g = grids_[static_cast<size_t>(p.layer)];
    if (p.cellHi < p.cellLo) {
        EraseFrom(g.wide, c);
    } else {
        for (int k = p.cellLo; k <= p.cellHi; ++k) EraseFrom(g.cells[static_cast<size_t>(k - g.base)], c);
    }
    p.layer = -1;
}

void Engine::PlaceCollider(Collider* c) {
    Collider::Placement& p = c->placement_.p;
    const GameObject& obj = c->Object();
    const Mat4& w = obj.LocalToWorld();
    const int layer = obj.Layer();
    p.inverseCurrent = false;  // the object moved, or the collider was just enabled
    // The ray test works in the collider's space through the inverse matrix; where
    // that matrix has no inverse (zero scale) the inverse is the identity, so the ray
    // meets the local volume as if it stood at the world origin unscaled: that is
    // where such a collider is filed (a growing obstacle is one until it grows).
    const float a = w.At(0, 0), b = w.At(0, 1), cc = w.At(0, 2), d = w.At(1, 0), e = w.At(1, 1),
                f = w.At(1, 2), g3 = w.At(2, 0), h = w.At(2, 1), i = w.At(2, 2);
    const float det = a * (e * i - f * h) - b * (d * i - f * g3) + cc * (d * h - e * g3);
    Vec3 blo, bhi;
    c->WorldBounds(std::fabs(det) < 1e-20f ? Mat4{} : w, blo, bhi);
    const float zmin = blo.z, zmax = bhi.z;
    int lo = 0, hi = -1;  // wide unless it fits in cells
    if (zmin >= -kGridLimit && zmax <= kGridLimit && zmin <= zmax) {
        lo = CellOf(zmin);
        hi = CellOf(zmax);
        if (hi - lo + 1 > kMaxCellsPerCollider) hi = lo - 1;
    }
    p.lo = blo;
    p.hi = bhi;
    if (p.layer == layer && p.cellLo == lo && p.cellHi == hi) return;  // same cells
    UnplaceCollider(c);
    if (layer < 0 || layer >= 32) return;  // no mask can name it
    if (grids_.size() <= static_cast<size_t>(layer)) grids_.resize(static_cast<size_t>(layer) + 1);
    ColliderGrid& grid = grids_[static_cast<size_t>(layer)];
    filedLayers_ |= LayerBit(layer);
    p.layer = layer;
    p.cellLo = lo;
    p.cellHi = hi;
    if (hi < lo) {
        grid.wide.push_back(c);
        return;
    }
    if (grid.cells.empty()) grid.base = lo;
    if (lo < grid.base) {
        grid.cells.insert(grid.cells.begin(), static_cast<size_t>(grid.base - lo), {});
        grid.base = lo;
    }
    if (static_cast<size_t>(hi - grid.base) >= grid.cells.size())
        grid.cells.resize(static_cast<size_t>(hi - grid.base) + 1);
    for (int k = lo; k <= hi; ++k) grid.cells[static_cast<size_t>(k - grid.base)].push_back(c);
}

void Engine::MakeColliderRoom(LayerMask mask, int perCell) {
    if (!staleColliders_.empty()) RefreshColliders();
    const size_t room = static_cast<size_t>(std::max(perCell, 0));
    for (size_t layer = 0; layer < grids_.size(); ++layer) {
        if (!(mask & LayerBit(static_cast<int>(layer)))) continue;
        for (std::vector<Collider*>& cell : grids_[layer].cells) cell.reserve(cell.size() + room);
    }
}

void Engine::RefreshColliders() {
    // Placing may not add to the list, so a plain walk is safe.
    for (Collider* c : staleColliders_) {
        c->placement_.p.staleIndex = -1;
        PlaceCollider(c);
    }
    staleColliders_.clear();
}

std::optional<RayHit> Engine::Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask) {
    Vec3 dir = direction.Normalized();
    if (dir.SqrMagnitude() < 0.5f || !(maxDistance > 0)) return std::nullopt;
    if (!staleColliders_.empty()) RefreshColliders();
    const Collider* best = nullptr;
    uint64_t bestSeq = 0;
    float bestT = maxDistance;
    Vec3 bestNormal{};
    const uint32_t stamp = ++rayStamp_;
    auto test = [&](Collider* c) {
        Collider::Placement& p = c->placement_.p;
        if (p.stamp == stamp) return;
        p.stamp = stamp;
        GameObject& obj = c->Object();
        if (!(mask & LayerBit(obj.Layer()))) return;
        // In the collider's local space the ray parameter equals world distance,
        // because the direction is transformed without renormalising.
        if (!p.inverseCurrent) {
            p.inverse = obj.WorldToLocal();
            p.inverseCurrent = true;
        }
        const Mat4& inv = p.inverse;
        Vec3 lo = inv.MultiplyPoint(origin), ld = inv.MultiplyVector(dir);
        Vec3 ln;
        std::optional<float> t = c->Intersect(lo, ld, ln);
        // The nearest hit; of equal ones the collider enabled last, as a walk of all
        // colliders in the order they were enabled would find.
        if (t && (*t < bestT || (*t == bestT && (!best || p.seq > bestSeq)))) {
            bestT = *t;
            best = c;
            bestSeq = p.seq;
            bestNormal = ln;
        }
    };
    // The ray's box, widened a little on each axis for the rounding of bounds and hits.
    const float far = std::isfinite(maxDistance) ? maxDistance : 2 * kGridLimit;
    const Vec3 end = origin + dir * far;
    auto span = [](float a, float b, float& lo, float& hi) {
        const float margin = 0.01f + 1e-5f * std::max(std::fabs(a), std::fabs(b));
        lo = std::min(a, b) - margin;
        hi = std::max(a, b) + margin;
    };
    float rx0, rx1, ry0, ry1, rz0, rz1;
    span(origin.x, end.x, rx0, rx1);
    span(origin.y, end.y, ry0, ry1);
    span(origin.z, end.z, rz0, rz1);
    if (!std::isfinite(rz0) || !std::isfinite(rz1) || !std::isfinite(rx0) || !std::isfinite(rx1) ||
        !std::isfinite(ry0) || !std::isfinite(ry1)) {
        // A ray of no sane span: test everything, as the cells cannot say.
        for (Collider* c : colliders_) test(c);
    } else {
        // The ray's cells; a z beyond the grid's room stays beyond every grid's cells.
        const int first = CellOf(std::max(rz0, -4 * kGridLimit)), last = CellOf(std::min(rz1, 4 * kGridLimit));
        for (LayerMask bits = mask & filedLayers_; bits; bits &= bits - 1) {
            ColliderGrid& g = grids_[static_cast<size_t>(std::countr_zero(bits))];
            for (Collider* c : g.wide) test(c);
            if (g.cells.empty()) continue;
            const int lo = std::max(g.base, first);
            const int hi = std::min(g.base + static_cast<int>(g.cells.size()) - 1, last);
            for (int k = lo; k <= hi; ++k)
                for (Collider* c : g.cells[static_cast<size_t>(k - g.base)]) {
                    const Collider::Placement& p = c->placement_.p;
                    if (p.hi.z < rz0 || p.lo.z > rz1 || p.hi.x < rx0 || p.lo.x > rx1 || p.hi.y < ry0 ||
                        p.lo.y > ry1)
                        continue;
                    test(c);
                }
        }
    }
    if (!best) return std::nullopt;
    RayHit hit;
    GameObject& obj = best->Object();
    hit.object = Ref<GameObject>(&obj);
    hit.collider = const_cast<Collider*>(best);
    hit.distance = bestT;
    hit.point = origin + dir * bestT;
    hit.normal = obj.LocalToWorld().MultiplyVector(bestNormal).Normalized();
    return hit;
}

void Rigidbody::AddForce(Vec3 f, ForceMode mode) {
    float m = mass > 1e-6f ? mass : 1e-6f;
    switch (mode) {
        case ForceMode::Force:
            pendingForce_ += f / m;
            break;
        case ForceMode::Acceleration:
            pendingForce_ += f;
            break;
        case ForceMode::Impulse:
            velocity += f / m;
            break;
        case ForceMode::VelocityChange:
            velocity += f;
            break;
    }
}

void Rigidbody::FixedUpdate() {
    float dt = Time::DeltaTime();
    if (isKinematic) {
        pendingForce_ = {};
        return;
    }
    Vec3 acc = pendingForce_;
    pendingForce_ = {};
    if (useGravity) acc += Physics::kGravity;
    velocity += acc * dt;
    if (drag > 0) velocity *= Clamp01(1.0f - drag * dt);
    GameObject& o = Object();
    o.SetPosition(o.Position() + velocity * dt);
    if (angularVelocity.SqrMagnitude() > 0) o.Rotate(angularVelocity * dt, Space::World);
}

}  // namespace tints
