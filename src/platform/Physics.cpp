#include "platform/Physics.h"

#include <cmath>

#include "platform/Engine.h"

namespace tints {

void Collider::OnEnable() { Engine::Current().AddCollider(this); }
void Collider::OnDisable() { Engine::Current().RemoveCollider(this); }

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
    Vec3 dir = direction.Normalized();
    if (dir.SqrMagnitude() < 0.5f || !(maxDistance > 0)) return std::nullopt;
    const Collider* best = nullptr;
    float bestT = maxDistance;
    Vec3 bestNormal{};
    for (Collider* c : Engine::Current().Colliders()) {
        GameObject& obj = c->Object();
        if (!(mask & LayerBit(obj.Layer()))) continue;
        // In the collider's local space the ray parameter equals world distance,
        // because the direction is transformed without renormalising.
        Mat4 inv = obj.WorldToLocal();
        Vec3 lo = inv.MultiplyPoint(origin), ld = inv.MultiplyVector(dir);
        Vec3 ln;
        std::optional<float> t = c->Intersect(lo, ld, ln);
        if (t && *t <= bestT) {
            bestT = *t;
            best = c;
            bestNormal = ln;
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
        case ForceMode::Force: pendingForce_ += f / m; break;
        case ForceMode::Acceleration: pendingForce_ += f; break;
        case ForceMode::Impulse: velocity += f / m; break;
        case ForceMode::VelocityChange: velocity += f; break;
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
