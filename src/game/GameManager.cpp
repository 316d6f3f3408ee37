// The game manager's engine entry points: on create, first frame, the frame
// update with the run state machine, and the physics step.
#include "audio/Audio.h"
#include "game/GameManager.h"

#include <cmath>
#include <string>

#include "ads/AdsDisplay.h"
#include "analytics/AnalyticsTracker.h"
#include "game/TextUtil.h"
#include "platform/AppInfo.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/PreferenceStore.h"
#include "platform/Time.h"
#include "screens/UI_Objs.h"

namespace tints {

Ref<GameManager> GameManager::instance;
int GameManager::Score_S = 0;
int GameManager::Distance_S = 0;

namespace {

GameObject* ChildAt(const Ref<GameObject>& obj, int i) { return obj ? obj->Child(i) : nullptr; }
GameObject* ChildNamed(const Ref<GameObject>& obj, std::string_view name) {
    return obj ? obj->FindChild(name) : nullptr;
}

// An end screen replaces whatever screen is shown.
UI_Objs* ShowEndScreen(GameManager& gm) {
    if (gm.UI_canvas) GameObject::Destroy(gm.UI_canvas.Get());
    // CloneScreen returns early without a template or canvas, so the handle is cleared here rather
    // than left on the destroyed screen.
    gm.UI_canvas.Reset();
    return gm.CloneScreen(true);
}

}  // namespace

std::string GameManager::CoinsKey() { return std::string(ProductName()) + "_Coins"; }
std::string GameManager::LevelKey() { return std::string(ProductName()) + "_Level"; }

float GameManager::PairZ() const { return PlayerPivot ? PlayerPivot->Position().z : 0.0f; }

UI_Objs* GameManager::CloneScreen(bool fromPool) {
    if (!UI_gOver || !Canvas) return nullptr;
    GameObject* screen =
        fromPool ? EndScreenPool.Take(*UI_gOver, Canvas.Get()) : GameObject::Clone(*UI_gOver, Canvas.Get());
    UI_canvas = screen;
    return screen->GetComponent<UI_Objs>();
}

void GameManager::RemoveScreens() {
    if (!Canvas) return;
    // Hidden first: their routines and delayed calls stop now, not at the frame's end.
    for (const auto& child : Canvas->Children()) {
        if (!child->GetComponent<UI_Objs>()) continue;
        child->SetActive(false);
        GameObject::Destroy(child.get());
    }
    UI_canvas.Reset();
}

void GameManager::OnCreate() {
    instance = this;

    // A scene without the full rig still runs: every binding below reads absent.
    Mesh1 = ChildNamed(Char1M, "Mesh");
    Mesh2 = ChildNamed(Char2M, "Mesh");
    // These lookups go through Mesh1 and Mesh2, so both must be bound first.
    SpinChar1 = ChildAt(Mesh1, 0);
    SpinChar2 = ChildAt(Mesh2, 0);
    PaintP1 = ChildAt(Mesh1, 1);
    PaintP2 = ChildAt(Mesh2, 1);
    JumpPivot = ChildAt(PlayerPivot, 0);

    move_targetSpeed = MoveSpeed;
    MoveSpeed_or = MoveSpeed;
    mAnim = JumpPivot ? JumpPivot->GetComponent<Animator>() : nullptr;
    RenderQ();
    Time::SetTargetFrameRate(30);
    StencilM1 = ChildNamed(Char1M, "Stencil_TrailMask");
    StencilM2 = ChildNamed(Char2M, "Stencil_TrailMask");
    LerpEase_orig = LerpEase;
    if (mAnim) mAnim->SetEnabled(false);

    // Saved progress. Without a store the game plays as on a fresh install.
    PreferenceStore* prefs = Engine::Current().prefs;
    CoinsTotal = 0;
    if (SaveLoad && prefs) {
        if (prefs->HasKey(CoinsKey())) CoinsTotal = prefs->GetInt(CoinsKey());
        if (prefs->HasKey(LevelKey())) {
            int saved = prefs->GetInt(LevelKey());
            // Levels count from 1; anything else is a damaged save, not a level to play.
            if (saved >= 1)
                Level = saved;
            else
                Log::Warning("Saved level " + Num(saved) + " is not a level; playing level " + Num(Level));
        }
    }
    if (coins_Text) coins_Text->text = std::to_string(CoinsTotal);

    if (GameObject* cam = ChildAt(mCam, 0)) {
        cam_defPos = cam->LocalPosition();
        cam_defRot = cam->LocalEulerAngles();
    }

    // The ad controller survives scene loads, so its flag marks the deletion once per process.
    if (DeleteSave) {
        // Runs after the saved level is read, so it can put Level back to 1. Only the level key is
        // deleted; the saved coins stay.
        if (Ads::AdsDisplay::DeleteSave <= 0 && prefs && prefs->HasKey(LevelKey())) {
            prefs->DeleteKey(LevelKey());
            Level = 1;
        }
        Ads::AdsDisplay::DeleteSave = 1;
    }
    // Applied last, so a forced level wins over both the saved one and the deletion above. The
    // default of -1 leaves Level alone.
    if (ForceLevel >= 0) Level = ForceLevel;
}

void GameManager::RenderQ() {
    if (Char1Mat) Char1Mat->renderQueue = 3001;
    if (Char2Mat) Char2Mat->renderQueue = 3001;
    if (Char1bMat) Char1bMat->renderQueue = 3005;
    if (Char2bMat) Char2bMat->renderQueue = 3005;
    if (Char2Mat) Char2Mat->SetFloat("_ZWrite2", 1);
    if (Char1Mat) Char1Mat->SetFloat("_ZWrite2", 1);
}

void GameManager::OnFirstFrame() {
    instance = this;

    camRots.clear();
    // Each ";" part becomes one rotation; a value that is absent or does not parse stays 0. The
    // default "0,90;-60,45;0,0;0,-75" gives (0,90,0), (-60,45,0), (0,0,0) and (0,-75,0).
    for (const std::string& part : SplitKeep(CameraRotations, ";")) {
        std::vector<std::string> values = SplitKeep(part, ",");
        float v[3] = {0, 0, 0};
        for (size_t i = 0; i < 3 && i < values.size(); ++i) {
            float f = 0;
            if (ParseFloat(values[i], f)) v[i] = f;
        }
        camRots.push_back(Vec3{v[0], v[1], v[2]});
    }

    if (Camera* cam = Camera::Main()) FovOrig = cam->fieldOfView;
    LvlReset();
}

void GameManager::Update() {
    const float dt = Time::DeltaTime();
    const float z = PairZ();

    if (Ads::AdsDisplay* ads = Ads::AdsDisplay::instance.Get()) ads->AdsTimer -= dt;

    if (TimerT && GameOver <= 0 && TimerType == 0 && IntroAnim >= 6) {
        timerCount += dt;
        TimerT->text = std::to_string(FloorToInt(timerCount));
    }

    // CoolShow is a latch that only climbs here, so the power bar starts once, when the pair is
    // less than 2 units short of finRoadDist: with 100, once z passes 98.
    if (z - finRoadDist > -2 && CoolShow < 1) {
        CoolShow = 1;
        PowerBar.Stop();
        PowerBar = StartRoutine(fJump_PowerBar());
    }

    // With Cool_Dist 5.5 and finDist 100 this fires once z passes 94.5. The latch moves to 2 even
    // when arches were missed, so the praise gets a single chance.
    if (finDist < z + Cool_Dist && CoolShow < 2) {
        if (Log::Listening())
            Log::Info("CoolText: " + Num(CoolShow) + " - " + Num(ar_MissCount_Level) + " || " + Num(z) + " + " +
                  Num(Cool_Dist) + " / " + Num(finDist));
        CoolShow = 2;
        if (ar_MissCount_Level <= 0 && Cool_Pref && Canvas) {
            GameObject* pop = CoolPool.Take(*Cool_Pref, Canvas.Get());
            TextLabel* label = pop->GetComponentInChildren<TextLabel>(true);
            if (label && !coolT_AllArches.empty())
                label->text = coolT_AllArches[GameRandom().Range(0, static_cast<int>(coolT_AllArches.size()))];
        }
    }

    if (LvlRes) {
        LvlRes = false;
        LvlReset();
    }

    if (CamColor_On) {
        const int n = static_cast<int>(bg_Colors.size());
        const bool right = Input::KeyDown(Key::Right), left = Input::KeyDown(Key::Left);
        if (n > 0 && (right || left)) {
            // The double modulo keeps the index in 0..n-1 even for a negative Level; level 7 with
            // 5 colours gives 2.
            const int own = ((Level % n) + n) % n;
            int k = own;
            if (right) {
                bg_C_id += 1;
                k = own + bg_C_id;
                if (k > n - 1) {
                    // bg_C_id is an offset from the level's own colour, so wrapping must rewrite
                    // it too. With n 5 and own 2, stepping right from offset 2 gives k 5, which
                    // wraps to offset -2 and k 0; stepping left from there returns to offset 2 and
                    // k 4.
                    bg_C_id = -own;
                    k = 0;
                }
            }
            if (left) {
                bg_C_id -= 1;
                k = own + bg_C_id;
                if (k < 0) {
                    bg_C_id = n - 1 - own;
                    k = n - 1;
                }
            }
            ApplyColorSet(k);
        }
    }

    // Must come before the blocks below, which set GameOver to 20 and so leave this range. Codes
    // 10 to 19 also count as failed below, but do not stop the motion here.
    if (GameOver >= 1 && GameOver <= 9) Moving = -2;
    if (GameOver == 1) {
        Audio::Play(Sfx::Complete);
        if (UI_Objs* screen = ShowEndScreen(*this)) screen->Completed();
        // 20 lies outside both tested ranges, so the sound, screen and analytics event happen once
        // per ending.
        GameOver = 20;
        AnalyticsTracker::TrackLevelCompleted(Level);
    } else if (GameOver >= 2 && GameOver <= 19) {
        Audio::Play(Sfx::Failed);
        if (UI_Objs* screen = ShowEndScreen(*this)) screen->AdOn();
        GameOver = 20;
        AnalyticsTracker::TrackLevelFailed(Level, PairZ() / finDist, Distance_S, hitObs.Name());
    }

    // Placed ahead of the returns below, so a restart works while waiting and after the end as
    // well.
    if (Input::KeyDown(Key::Backspace)) LvlReset();

    if (Moving < -1) return;
    // Waiting state: only input is read. Once moveOn is set the intro begins, but its first step
    // here comes with the next update because of the return.
    if (Moving == -1 || Moving == 0) {
        InputChk();
        if (moveOn) {
            Moving = 1;
            camId = 0;
            CamRotate();
        }
        return;
    }
    if (Moving == 1) {
        // The intro ends when IntroAnim reaches 10. Moving is then already 2, so the check below
        // reads input in this same update; in the other branch it is still 1, so input is not read
        // twice.
        if (IntroAnim >= 10) {
            moveOn = false;
            Moving = 2;
        } else {
            CanControl = true;
            InputChk();
            ControlsDo();
        }
    }
    if (Moving >= 2 && CanControl) InputChk();

    // Reached only during the intro and the run, so waiting time is not counted. Score_S is whole
    // seconds: 12.7 gives 12.
    LvlTimer += dt;
    Score_S = FloorToInt(LvlTimer);
    if (ScoreT) ScoreT->text = std::to_string(Score_S);
    Distance_S = FloorToInt(PairZ());
}

void GameManager::MoveUpdate() {
    // The track moves before the controls in each physics step. States 0 and -2 match neither
    // branch, so nothing advances before the wait or after the end.
    if (Moving >= 1) {
        BG_Move();
        ControlsDo();
    } else if (Moving == -1) {
        ObstacleChk();
    }
}

}  // namespace tints
