/*
 * Runs a delayed fade as a routine that counts down once per frame and applies the end flags after
 * the last step.
 */
#include "screens/FadeObj.h"

#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/Material.h"
#include "platform/Time.h"

namespace tints {

void FadeObj::OnFirstFrame() {
    Invoke(
        "FadeStart", [this] { FadeStart(); }, FadeTime);
}

void FadeObj::FadeStart() { StartRoutine(FadeDo()); }

Routine FadeObj::FadeDo() {
    MaterialRef mat;
    if (MeshRenderer* r = GetComponent<MeshRenderer>()) mat = r->Material();
    // Content fault, but the object must still go away on time.
    if (!mat) Log::Warning("FadeObj: no mesh renderer on " + Object().Name());
    // Seconds left: with FadeSpeed 1.25, t = 0.5 gives alpha 0.4. A FadeSpeed of zero goes
    // straight to the end without dividing by it.
    float t = FadeSpeed;
    for (;;) {
        t -= Time::DeltaTime();
        if (t > 0) {
            if (mat) {
                Color c = mat->GetColor();
                c.a = t / FadeSpeed;
                mat->SetColor(c);
            }
            co_await NextFrame{};
            continue;
        }
        if (mat) {
            Color c = mat->GetColor();
            c.a = 0;
            mat->SetColor(c);
        }
        GameObject& obj = Object();
        GameObject* parent = obj.Parent();
        if (ObjOff) obj.SetActive(false);
        if (ParentDestr && parent) GameObject::Destroy(parent);
        // Destroying the parent takes this object along, so it is destroyed by itself only when no
        // parent was.
        if (ObjDestr && (!ParentDestr || !parent)) GameObject::Destroy(&obj);
        co_return;
    }
}

}  // namespace tints
