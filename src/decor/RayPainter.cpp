/*
 * Casts a ray, keeps the result in hit and stamps the brush on the struck object's
 * PaintableSurface, if it has one.
 */
#include "decor/RayPainter.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace tints {

void RayPainter::RayPaint() {
    hit = Physics::Raycast(Object().Position() + OffsetStart, RayDirection, RayLenght, CollisionLayers);
    if (hit) PaintHit();
}

void RayPainter::PaintHit() {
    if (!hit || !hit->object) return;
    PaintableSurface* surface = hit->object->GetComponent<PaintableSurface>();
    if (!surface) return;
    // Overwrites the brush's own channel, so the last pick remains if RandomChannel is later
    // cleared.
    if (RandomChannel) brush.splatChannel = GameRandom().Range(0, 4);
    static const Quat kTurn = Quat::Euler(0, 45, 0);
    surface->Paint(hit->point, hit->normal, brush, kTurn);
}

}  // namespace tints
