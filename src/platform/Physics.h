// Colliders, ray tests and physics bodies: just what the game asks of physics.
// There is no contact solver: the game finds what it touches with rays.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace tints {

// One bit per layer; an object sits on exactly one layer (GameObject::Layer()).
using LayerMask = uint32_t;
constexpr LayerMask LayerBit(int layer) { return layer >= 0 && layer < 32 ? (1u << layer) : 0u; }
constexpr LayerMask kAllLayers = 0xffffffffu;

class Collider : public Component {
public:
    Collider() { isCollider_ = true; }
    Vec3 center{};  // local space
    // Nearest hit of the ray with this collider within maxDistance (world units).
    virtual std::optional<float> Intersect(Vec3 localOrigin, Vec3 localDir, Vec3& localNormal) const = 0;
    // The world box around the collider, from its local volume and the object's pose.
    virtual void WorldBounds(const Mat4& world, Vec3& lo, Vec3& hi) const = 0;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Engine;
    // Ray-test bookkeeping (engine side; a copy made by Clone starts without it).
    struct Placement {
        uint64_t seq = 0;             // order of enabling: a tie between equal hits goes to the later
        int index = -1;               // slot in the engine's list of enabled colliders
        int staleIndex = -1;          // slot in the list waiting for new bounds; -1: bounds current
        int layer = -1;               // grid it sits in; -1: none yet
        int cellLo = 0, cellHi = -1;  // cells it sits in; cellHi < cellLo: the wide list
        Vec3 lo{}, hi{};              // world bounds: a ray clear of them cannot hit it
        uint32_t stamp = 0;  // last ray that tested it
        // The object's world-to-local matrix, worked out at the first ray test after
        // each placement: a ray tries many colliders, and most of them stand still.
        bool inverseCurrent = false;
        Mat4 inverse;
    };
    struct FreshPlacement {
        Placement p;
        FreshPlacement() = default;
        FreshPlacement(const FreshPlacement&) {}
        FreshPlacement& operator=(const FreshPlacement&) { return *this; }
    } placement_;
};

class BoxCollider final : public Collider {
public:
    BoxCollider() = default;
    explicit BoxCollider(Vec3 size_, Vec3 center_ = {}) : size(size_) { center = center_; }
    Vec3 size{1, 1, 1};
    std::optional<float> Intersect(Vec3 o, Vec3 d, Vec3& n) const override;
    void WorldBounds(const Mat4& world, Vec3& lo, Vec3& hi) const override;
    std::shared_ptr<Component> CloneComponent(CloneArena& arena) const override {
        return std::allocate_shared<BoxCollider>(ArenaAllocator<BoxCollider>(&arena), *this);
    }
    std::atomic<uint8_t>* TypeDefaultHooks() const override { return DefaultHooksOfType<BoxCollider>(); }
};

class SphereCollider final : public Collider {
public:
    SphereCollider() = default;
    explicit SphereCollider(float radius_, Vec3 center_ = {}) : radius(radius_) { center = center_; }
    float radius = 0.5f;
    std::optional<float> Intersect(Vec3 o, Vec3 d, Vec3& n) const override;
    void WorldBounds(const Mat4& world, Vec3& lo, Vec3& hi) const override;
    std::shared_ptr<Component> CloneComponent(CloneArena& arena) const override {
        return std::allocate_shared<SphereCollider>(ArenaAllocator<SphereCollider>(&arena), *this);
    }
    std::atomic<uint8_t>* TypeDefaultHooks() const override { return DefaultHooksOfType<SphereCollider>(); }
};

struct RayHit {
    Ref<GameObject> object;        // the collider's object: its name and transform
    Collider* collider = nullptr;  // valid while `object` is
    Vec3 point{};
    Vec3 normal{};
    float distance = 0;
    explicit operator bool() const { return static_cast<bool>(object); }
    // The hit object's name, or "" when there was no hit (or it is gone).
    const std::string& Name() const;
};

struct Physics {
    // Nearest hit along direction (normalised here) within maxDistance, against
    // active, enabled colliders whose object's layer is in mask.
    static std::optional<RayHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                         LayerMask mask = kAllLayers);
    static constexpr Vec3 kGravity{0, -9.81f, 0};
};

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

// A body the physics step moves: kinematic bodies stay where the game puts them.
class Rigidbody final : public Behaviour<Rigidbody> {
public:
    bool isKinematic = false;
    bool useGravity = true;
    float mass = 1;
    float drag = 0;
    Vec3 velocity{};
    Vec3 angularVelocity{};  // degrees per second about world axes
    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vec3 degreesPerSecond) { angularVelocity += degreesPerSecond; }

protected:
    void FixedUpdate() override;

private:
    Vec3 pendingForce_{};
};

}  // namespace tints
