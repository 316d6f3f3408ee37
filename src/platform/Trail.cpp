#include "platform/Trail.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace tints {

void TrailRenderer::LateUpdate() {
    double now = Engine::Current().time.time;
    while (count_ > 0 && now - PointAt(0).time > time) {
        head_ = (head_ + 1) % kCapacity;
        --count_;
    }
    if (!emitting) return;
    const Vec3 p = Object().Position() + offset;
    if (count_ >= 2) {
        // The newest point rides on the object until it is far enough from the one
        // before it; then it settles and a new head starts.
        const Point& settled = PointAt(count_ - 2);
        if ((settled.position - p).SqrMagnitude() < minVertexDistance * minVertexDistance) {
            Point& head = points_[static_cast<size_t>((head_ + count_ - 1) % kCapacity)];
            head = {p, now};
            return;
        }
    }
    if (count_ == kCapacity) {
        head_ = (head_ + 1) % kCapacity;
        --count_;
    }
    points_[static_cast<size_t>((head_ + count_) % kCapacity)] = {p, now};
    ++count_;
}

}  // namespace tints
