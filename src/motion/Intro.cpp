// The level intro and the tutorial prompts, both played inside the control step.
//
// Intro: the first touch spreads the characters apart while the pivot slides onto
// the track; past IntroThresh it completes without a finger. Then one automatic
// twist with the level's first colour, then control goes to the player. During
// the intro the control step runs from the frame update and from the physics step,
// each advancing the shared phase by its own delta time.
#include <cmath>
#include <string>

#include "game/GameManager.h"
#include "motion/CurveKeys.h"
#include "platform/Input.h"
#include "platform/Time.h"
#include "platform/Trail.h"
#include "screens/UI_Objs.h"

namespace tints {

namespace {

void SetFill(const Ref<FillImage>& img, float amount) {
    if (img) img->fillAmount = amount;
}
void SetFillColor(const Ref<FillImage>& img, const MaterialRef& m) {
    if (img && m) img->color = m->GetColor();
}
void SetTrailTime(const Ref<GameObject>& holder, float seconds) {
    if (!holder) return;
    if (auto* t = holder->GetComponent<TrailRenderer>()) t->time = seconds;
}

}  // namespace

bool GameManager::IntroStep() {
    const float dt = Time::DeltaTime();

    if (IntroAnim == -1) {  // set-up, in the first control step after the first touch
        LerpEase = 50;
        b1 = false;
        OndulateStep = 1;
        const float s = Char1->LocalPosition().x > 0 ? 1.0f : -1.0f;
        aflVar = s * RestPos.x * intro_SideSize;
        const float a = aflVar;
        SetKeys(aCurveX, {{0, 0, 0, 8 * a}, {0.34f, a, 0, 0}, {0.8f, 0, -4.75f * a, -5.5f * a}, {1.5f, -a, 0, 0}});
        if (Stencil_BG) Stencil_BG->SetActive(true);
        SetFillColor(IntroTrail_L, Char1Mat);
        SetFillColor(IntroTrail_R, Char2Mat);
        CanControl = true;
        LerpPos = 0;
        IntroAnim = 0;
    }

    if (IntroAnim == 0) {  // the spread
        if (LerpPos > IntroThresh) moveOn = true;  // from here it finishes on its own
        const float r = moveOn ? IntroSpeed.x : LerpPos * IntroSpeed.y;  // released: decays back
        LerpPos += r * dt * IntroSpeedB;

        const float x = aCurveX.Evaluate(LerpPos);
        Char1->SetLocalPosition(Vec3{1.3f * x, 0, 0});
        Char2->SetLocalPosition(Vec3{-1.3f * x, 0, 0});
        Vec3 pivot = PlayerPivot->LocalPosition();
        pivot.z = Lerp(StartPos, StartPos + IntroDistance, LerpPos);
        PlayerPivot->SetLocalPosition(pivot);
        Char1M->SetLocalPosition(Approach(Char1M->LocalPosition(), Char1->LocalPosition(), LerpEase, dt));
        Char2M->SetLocalPosition(Approach(Char2M->LocalPosition(), Char2->LocalPosition(), LerpEase, dt));

        // The meshes roll with the distance travelled and lean up to 90 degrees
        // towards their target's side.
        const float roll = SpinSpeed * PlayerPivot->Position().z * 5;
        if (SpinChar1) {
            const float lean = Lerp(-90.0f, 90.0f, (Char1->Position().x - Char1M->Position().x) * 0.1f + 0.5f);
            SpinChar1->SetLocalEulerAngles(Vec3{roll, lean, 0});
        }
        if (SpinChar2) {
            const float lean = Lerp(-90.0f, 90.0f, (Char2->Position().x - Char2M->Position().x) * 0.1f + 0.5f);
            SpinChar2->SetLocalEulerAngles(Vec3{roll, lean, 0});
        }

        const float k = LerpPos < 0.3f ? 1.5f : 1.2f;
        const float fill = Lerp(0.0f, 0.5f, LerpPos * k);
        SetFill(IntroTrail_L, fill);
        SetFill(IntroTrail_R, fill);
        SetFillColor(IntroTrail_L, Char1Mat);
        SetFillColor(IntroTrail_R, Char2Mat);

        b1 = false;
        if (LerpPos <= 0.75f) return false;  // the spread is the whole control step
        LerpEase = LerpEase_orig * 0.75f;
        IntroAnim = 1;
    }

    if (IntroAnim == 1) {  // twist set-up, with the level's first colour
        b1 = false;
        OndulateStep = 2;
        IntroAnim = 2;
        CanControl = false;
        ColorChange();
        aflVar = -0.75f * OndulationSize.x;
        aflVar2 = OndulationSize.y;
        LerpPos = 0.3f;
        const float a = aflVar, h = aflVar2;
        SetKeys(aCurveX, {{0, a}, {0.5f, -a}, {1, a}, {1.5f, -a}});
        SetKeys(aCurveY, {{0, 0, 0, 0}, {0.5f, h, 5 * h, -5 * h}, {1, 0, 0, 0}, {1.5f, h, 5 * h, -5 * h}});
    }

    bool handOver = false;
    if (IntroAnim == 2) {  // the intro twist plays without the finger
        if (LerpPos > 0.67f) {
            IntroAnim = 10;
            LerpEase = LerpEase_orig;
            handOver = true;
        } else {
            SetFill(IntroTrail_L, 0.5f * f3);
            SetFill(IntroTrail_R, 0.5f * f3);
            const float alpha = Lerp(1.0f, 0.0f, 1.4f * LerpPos);
            if (IntroTrail_L && Char1Mat && Char1bMat) {
                const Color t = Char1Mat->GetColor(), b = Char1bMat->GetColor();
                IntroTrail_L->color = Color{t.r, b.g, t.b, alpha};
            }
            if (IntroTrail_R && Char2Mat && Char2bMat) {
                const Color t = Char2Mat->GetColor(), b = Char2bMat->GetColor();
                IntroTrail_R->color = Color{t.r, b.g, t.b, alpha};
            }
            if (Stencil_BG) Stencil_BG->SetActive(false);
            LerpEase = Lerp(LerpEase, LerpEase_orig, 5 * dt);
            CanControl = false;
            b1 = true;
        }
        SetTrailTime(PaintP1, 1.43f);
        SetTrailTime(PaintP2, 1.43f);
    }

    if (handOver) {
        // The rest of this step runs as a release: the pair settles apart.
        b1 = false;
        btnPress = 5;
        OndulateStep = 2;
        CanControl = true;
    }
    return true;
}

void GameManager::TutorialChk() {
    moveOn = Input::TouchCount() > 0;
    // A prompt already holds game time: the physics steps left in this frame
    // must not raise a second one for the same marker.
    if (Time::TimeScale() <= 0) return;
    if (!IntroTuts || !PlayerPivot) return;
    const GameObject* markers = IntroTuts->FindChild(std::to_string(Level));
    if (!markers) return;
    const float z = PlayerPivot->Position().z;
    for (int i = 0; i < markers->ChildCount(); ++i) {
        const GameObject* marker = markers->Child(i);
        const float d = z - marker->Position().z;
        if (!(d > -7 && d < 2)) continue;
        // "ON" asks for a held finger, any other marker for none.
        const bool wantsHold = marker->Name().find("ON") != std::string::npos;
        if (wantsHold == moveOn) continue;
        if (!UI_gOver || !Canvas) continue;
        GameObject* prompt = GameObject::Clone(*UI_gOver, Canvas.Get());
        UI_canvas = prompt;
        if (auto* ui = prompt->GetComponent<UI_Objs>()) ui->Intro_Tut(wantsHold ? 2 : 1);
    }
}

}  // namespace tints
