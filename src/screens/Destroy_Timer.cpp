/*
 * Uses Invoke, started on the first frame, to put off the hiding and the destruction together.
 */
#include "screens/Destroy_Timer.h"

#include "platform/GameObject.h"

namespace tints {

void Destroy_Timer::OnFirstFrame() {
    Invoke(
        "SelfDestr", [this] { SelfDestr(); }, Timer);
}

void Destroy_Timer::SelfDestr() {
    if (GameObject* first = Object().Child(0)) first->SetActive(false);
    GameObject::Destroy(&Object());
}

}  // namespace tints
