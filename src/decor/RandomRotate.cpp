/*
 * Adds two random turns to the object's current rotation at each update, so the jitter
 * accumulates.
 */
#include "decor/RandomRotate.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace tints {

void RandomRotate::Update() {
    Random& rnd = GameRandom();
    Object().Rotate({0, rnd.Range(-range, range), 0}, Space::Self);
    Object().Rotate({rnd.Range(-range, range), 0, 0}, Space::Self);
}

}  // namespace tints
