// The one control of the game: a finger held anywhere twists the pair, letting go
// sends the two characters apart. Char1/Char2 are invisible targets placed here;
// Char1M/Char2M are the visible characters that chase them with a lag. Char2 is
// always Char1 mirrored about the pair's centre line (local x = 0).
#include <cmath>

#include "game/GameManager.h"
#include "motion/CurveKeys.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Time.h"

namespace tints {

void GameManager::InputChk() {
    const float dt = Time::DeltaTime();
    moveOn = Input::TouchCount() > 0;
    if (!moveOn) {
        firstPress = -1;
        return;
    }
    if (firstPress < 0) {
        // A new press: the hold meter, the crossing count and the knot request
        // start over. firstPress 2 (left by knot completion) continues the old one.
        if (OndulateStep == 0) OndulateStep = 1;
        loopsFinished = 0;
        tapHoldAdd = 0;
        forceCenter = 0;
        btnPress = 0;
        firstPress = 1;
        isNoLoopClose = Char1M && std::fabs(Char1M->Position().x) < NoLoopThresh;
    }
    tapHoldAdd += 5 * dt;
}

void GameManager::aCv(float LimitValue, int Type) {
    const float s = (Char1M && Char1M->LocalPosition().x > 0) ? 1.0f : -1.0f;
    aflVar = -s * LimitValue;
    aflVar2 = s * OndulationSize.y * (TwistRight ? -1.0f : 1.0f);
    LerpPos = 0;
    const bool heightToo = TrailMove_Type <= 0;  // trail mode 0 follows the phase
    aCurveX.Clear();
    if (heightToo) aCurveY.Clear();
    const float a = aflVar, h = aflVar2;
    if (Type == 1) {
        // The twist: starts on Char1M's side, far side at 0.5, back at 1.
        SetKeys(aCurveX, {{0, a}, {0.5f, -a}, {1, a}, {1.5f, -a}});
        if (heightToo) SetKeys(aCurveY, {{0, 0}, {0.5f, h, 5 * h, -5 * h}, {1, 0}, {1.5f, h, 5 * h, -5 * h}});
    } else if (Type == 3) {
        // A move from the centre line to s * LimitValue.
        SetKeys(aCurveX, {{0, 0}, {1, -a}, {1.5f, -a}});
        if (heightToo) {
            const float y0 = PaintP1 ? PaintP1->LocalPosition().y : 0.0f;
            SetKeys(aCurveY, {{0, y0}, {0.5f, h, h, 0}, {1, 0}, {1.5f, h, 5 * h, -5 * h}});
        }
    }
}

// One colour change per pass of Char1M through the centre line: on the first step
// inside the centre band, or on the step that finds it on the other side of the
// line. At the scene's follow rates one step can carry the character clean over
// the band, so the band alone misses crossings. The latch re-arms only once the
// character is clear of the centre zone, so a character that wavers about the
// line, or a knot that ended at the centre, does not change colour twice.
void GameManager::CrossingChk() {
    const float x = Char1M->LocalPosition().x;
    const int side = x > 0 ? 1 : (x < 0 ? -1 : 0);
    const bool overTheLine = side != 0 && crossSide != 0 && side != crossSide;
    const float ax = std::fabs(x);
    if ((ax < ColorChangeThresh || overTheLine) && sineColor < 1) {
        sineColor = 1;
        ColorChange();
    } else if (ax >= std::fmax(ColorChangeThresh, kCentreZone)) {
        sineColor = 0;
    }
    if (side != 0) crossSide = side;
}

void GameManager::ControlsDo() {
    if (!Char1 || !Char2 || !Char1M || !Char2M || !PlayerPivot) return;
    const float dt = Time::DeltaTime();

    b1 = moveOn;

    // The intro plays inside the control step; during the spread it is all there is.
    if (IntroAnim <= 3 && !IntroStep()) return;

    if (Level < 3 && (IntroAnim == 10 || IntroAnim == 11)) TutorialChk();

    // Knot completion: a hold long enough to start a knot, lifted before the
    // second crossing, is finished by the game so every hold ends tidily.
    if (!b1 && IntroAnim >= 5 && btnPress == 0 && CanControl && tapHoldAdd > FirstKnotTimeTap &&
        loopsFinished <= 1 && OndulateStep >= -1 && !isNoLoopClose) {
        forceCenter = 1;
        btnPress = -1;
        firstPress = 2;
    }
    if (btnPress == -1 || btnPress == 1) {
        if (btnPress == -1) {
            btnPress = 1;
            CanControl = false;  // the finger is ignored until the knot is done
        }
        b1 = true;
        const bool backAtCentre =
            !moveOn && LerpPos < CenterBackLoop && std::fabs(Char1M->Position().x) < 0.3f;
        if (LerpPos > 1.1f || backAtCentre) {
            if (backAtCentre) {
                OndulateStep = 0;
                // The knot ends on a colour change, unless this pass through the
                // centre already made one.
                if (sineColor < 1) {
                    sineColor = 1;
                    ColorChange();
                }
            }
            btnPress = 5;
            b1 = false;
            CanControl = true;
        }
    }

    if (ForceMoveDebug) {
        b1 = true;
        btnPress = 0;
    }

    if (TrailMove_Type > 0) TrailProcess();  // reads tempX of the previous step

    tempX = btnPress >= 3 ? Char1->LocalPosition().x : Char1M->LocalPosition().x;

    // New target for Char1, from the phase on the current curve.
    const Vec3 c1 = Char1->LocalPosition();
    auto setTarget = [&](float x) { targetPos1 = Vec3{x, c1.y, c1.z}; };
    if (b1) {
        if (OndulateStep < 0) {
            OndulateStep = 0;
            aCv(-OndulationSize.x, 3);
            LerpPos = 0;
        }
        if (OndulateStep == 0) {
            if (LerpPos > 0.35f || std::fabs(Char1M->Position().x) < 0.5f) {
                aCv(-OndulationSize.x, 1);
                OndulateStep = 1;
                LerpPos = 0.4f;
            } else {
                LerpPos += dt * OndulationSpeed.x;
                setTarget(aCurveX.Evaluate(LerpPos * MoveInSpeed));
            }
        }
        if (OndulateStep >= 1) {
            if (LerpPos <= 0 || LerpPos >= f_ThStart + 1) {
                const float m = IntroAnim < 10 ? 1.5f : 1.0f;
                aCv(-m * OndulationSize.x, 1);
                LerpPos = f_ThStart;
            }
            LerpPos += dt * OndulationSpeed.x;
            setTarget(aCurveX.Evaluate(LerpPos));
        }
    } else {
        if (OndulateStep >= 0) {
            // An early release of a knot the game had to finish sends the pair
            // on to the far side instead of back.
            const float L = (OndulateStep != 0 && LerpPos < 0.5f && IntroAnim >= 5 && forceCenter > 0)
                                ? -RestPos.x
                                : RestPos.x;
            aCv(L, 3);
            LerpPos = 0.3f;
            OndulateStep = -1;
        } else if (OndulateStep == -1) {
            if (LerpPos < 1) {
                LerpPos += dt * OndulationSpeed.x;
                setTarget(aCurveX.Evaluate(LerpPos * MoveOutSpeed));
            } else {
                LerpPos = 0;
                OndulateStep = -2;
            }
        }
        // OndulateStep <= -2: at rest, the targets stay.
    }

    // Nothing ever leaves the rest distance; Char2 mirrors Char1 exactly.
    targetPos1.x = Clamp(targetPos1.x, -RestPos.x, RestPos.x);
    Vec3 p1 = Char1->LocalPosition();
    p1.x = Clamp(p1.x, -RestPos.x, RestPos.x);
    Char1->SetLocalPosition(p1);
    targetPos2.x = -targetPos1.x;
    targetPos2.z = targetPos1.z;

    CrossingChk();

    if (GameOver <= 0 && (Jump <= 0 || Jump >= 5)) tempPos = PlayerPivot->Position();
    if (Jump >= 1) {
        JumpingDo();
    } else if (Input::KeyDown(Key::Space)) {
        Jump = 1;  // a designer's aid: the jump itself starts next step
    }
    ObstacleChk();

    Char1->SetLocalPosition(Approach(Char1->LocalPosition(), targetPos1, LerpSpeed, dt));
    Char2->SetLocalPosition(Approach(Char2->LocalPosition(), targetPos2, LerpSpeed, dt));

    PaintPointsPlace();

    // Per control step, not per second: the roll reads as rolling speed. Only the
    // picture shows it (no collider turns with the balls).
    if (Engine::Current().sceneDrawn) {
        if (SpinChar1) SpinChar1->Rotate(Vec3{SpinSpeed, 0, 0}, Space::Self);
        if (SpinChar2) SpinChar2->Rotate(Vec3{SpinSpeed, 0, 0}, Space::Self);
    }

    Char1M->SetLocalPosition(Approach(Char1M->LocalPosition(), Char1->LocalPosition(), LerpEase, dt));
    Char2M->SetLocalPosition(Approach(Char2M->LocalPosition(), Char2->LocalPosition(), LerpEase, dt));
}

}  // namespace tints
