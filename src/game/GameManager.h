// The game manager: the one record that owns the play of a level.
//
// Every field of the game core lives here: the scene bindings (templates,
// materials, UI, the character and camera rigs), the tuning values with their
// initial values, the fixed constants and the whole run state. The operations
// are declared here and defined in the directory of the room that owns them:
//
//   game/    on create, first frame, frame update, physics step, RenderQ,
//            LvlReset / LvlContinue / NextLevel / HP_Reset        (GameManager.cpp, LevelFlow.cpp)
//   level/   FormationSpawn, FloatParse, BgInit, PanelsChk, BG_Move, EnvirChk
//   motion/  input, twist controls, trails, colour cycling, camera, intro
//   track/   jumps, hits, coins, reward landing and the end of a level
//
// Fields are public: the scene (src/content) stores values for the scene fields,
// tests and the trace tool read the run state. Constructor values below are the
// values of a freshly built record; the scene may override the public ones.
// On create reads the scene fields, so a scene adds the component to an inactive
// object, fills the fields, then activates the object.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Animator.h"
#include "platform/Camera.h"
#include "platform/Component.h"
#include "platform/Curve.h"
#include "platform/GameObject.h"
#include "platform/Material.h"
#include "platform/ObjectPool.h"
#include "platform/Paint.h"
#include "platform/Math.h"
#include "platform/Physics.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/UI.h"

namespace tints {

// A scene-supplied text file; only its whole text is read. Null when not bound.
using TextResource = std::shared_ptr<const std::string>;

class UI_Objs;

class GameManager final : public Behaviour<GameManager> {
public:
    // ---------------------------------------------------------------- statics
    static Ref<GameManager> instance;  // the live game manager
    static int Score_S;                // whole seconds of the current run
    static int Distance_S;             // floor of the pair's z this frame

    // ------------------------------------------- scene: level data and templates
    TextResource SpawnTxt;          // the level text
    TextResource AfterSequenceTxt;  // level numbers replayed after the last level
    std::vector<Ref<GameObject>> pBG_Pannels;     // road panels, index-aligned with RoadNames
    // Where set, builds road panel k of RoadNames when a track first asks for it (an empty
    // pBG_Pannels[k]): a headless run builds the handful of the 50 its level uses.
    std::function<GameObject*(size_t k)> BuildPanel;
    // Road panel k, built now if it is due; null past the end or where there is none.
    GameObject* PanelTemplate(size_t k);
    // Its name, without building it: an unbuilt panel is named as its RoadNames entry.
    std::string_view PanelName(size_t k) const;
    std::vector<Ref<GameObject>> pEnvir_Pannels;  // scenery panels, used in rotation
    std::vector<Ref<GameObject>> pTrampolines;    // looked up by name
    // As BuildPanel for the trampoline rows: where set, row k is built at its first use
    // and is named TrampolineNames[k] until then.
    std::function<GameObject*(size_t k)> BuildTrampoline;
    std::vector<std::string> TrampolineNames;
    GameObject* TrampolineTemplate(size_t k);
    int TrampolineIndex(std::string_view name) const;  // the first row of that name; -1: none
    std::vector<Ref<GameObject>> pSlopeJump;      // 1-based number in the level text
    std::vector<Ref<GameObject>> pFinish;         // 0 finish line, 1 landing effect, 2 award label
    std::vector<Ref<GameObject>> pArch;           // 0 normal arch, 1 the "a2" arch
    std::vector<Ref<GameObject>> pCoins;          // looked up by name; 52 is the trampoline coin
    // As BuildPanel for the coin groups: where set, group k is built at its first use
    // and is named CoinNames[k] until then.
    std::function<GameObject*(size_t k)> BuildCoinGroup;
    std::vector<std::string> CoinNames;
    GameObject* CoinTemplate(size_t k);
    int CoinIndex(std::string_view name) const;  // the first group of that name; -1: none
    Ref<GameObject> pSplashLand;
    Ref<GameObject> pConfettiCam;
    Ref<GameObject> OneUp;
    Ref<GameObject> Cool_Pref;
    // Copies of the effect templates, made at a level reset and used again and again, so
    // the effects of a run cost no allocation (track/EffectPools.cpp).
    ObjectPool OneUpPool, CoolPool, SplashPool, LandPool, AwardPool, ConfettiPool;
    ObjectPool EndScreenPool;  // copies of UI_gOver made ahead, each taken once
    ObjectPool ShellPool1, ShellPool2;  // a crash's broken shells, made ahead, each taken once
    std::vector<Ref<GameObject>> pEndCam;
    Ref<GameObject> UI_gOver;  // the screen template
    Ref<GameObject> BrokenSphere1, BrokenSphere2;
    TextureRef CrackTex;

    // ------------------------------------------------ scene: user interface
    Ref<TextLabel> TimerT;
    Ref<TextLabel> ScoreT;
    Ref<GameObject> progress_point;
    Ref<TextLabel> progress_LvlC, progress_LvlN;
    Ref<TextLabel> coins_Text;
    Ref<GameObject> Canvas;
    Ref<GameObject> UI_Cam;
    Ref<UIGroup> fJump_PowBar;
    Ref<FillImage> fJump_Fill;
    Ref<FillImage> IntroTrail_L, IntroTrail_R;
    Ref<GameObject> Stencil_BG, IntroTuts;

    // ------------------------------------------ scene: materials and colours
    MaterialRef Char1Mat, Char2Mat;    // trail / paint side
    MaterialRef Char1bMat, Char2bMat;  // body (shell)
    MaterialRef EnvirMat, EnvirMat_rew;
    MaterialRef startMat, startMat_Trail;
    MaterialRef Arch_Def, Arch_Pass;
    std::vector<MaterialRef> cm_1, cm_2, cm_Rainbow;
    // The road under the pair while a colour blend runs: its paint takes the new pair.
    Ref<PaintableSurface> GroundSplat;
    std::vector<MaterialRef> bg_Colors;     // "_Tint" is the camera background
    std::vector<MaterialRef> envir_Colors;  // parallel to bg_Colors
    Gradient fJump_PowColors;

    // --------------------------------------- scene: character and camera rig
    Ref<GameObject> PlayerPivot;  // child 0 is the jump pivot
    Ref<GameObject> Char1, Char2;
    Ref<GameObject> Char1M, Char2M;  // children "Mesh" and "Stencil_TrailMask"
    Ref<GameObject> mCam;            // child 0 holds the camera
    Curve aCamCurve;
    Curve aCurveX, aCurveY;
    Curve aJumpCurve;
    Curve aTrailJump;
    Curve aSquishCurve;
    LayerMask CollisionLayers = 0;
    LayerMask ObstLayers = 0;

    // ------------------------------------------------------- bound on create
    Ref<GameObject> Mesh1, Mesh2;
    Ref<GameObject> SpinChar1, SpinChar2;
    Ref<GameObject> PaintP1, PaintP2;
    Ref<GameObject> JumpPivot;
    Ref<Animator> mAnim;
    Ref<GameObject> StencilM1, StencilM2;
    Vec3 cam_defPos{}, cam_defRot{};
    float MoveSpeed_or = 0;
    float LerpEase_orig = 7;
    float FovOrig = 50;
    std::vector<Vec3> camRots;
    Ref<Camera> CamC;

    // ---------------------------------------------------------------- switches
    bool SaveLoad = true;
    bool DeleteSave = false;
    int ForceLevel = -1;
    bool demoBuild = true;
    float TimerType = 0;
    bool CamColor_On = false;
    bool ForceMoveDebug = false;
    int ColorType = 0;
    bool TwistRight = true;
    int TrailMove_Type = 1;

    // ------------------------------------------------------- fixed constants
    std::string sep_Lvl = "#";
    std::string sepC_Roads = "/";
    std::string sepB_Obstacles = ";";
    std::string sepA_Values = ",";
    std::string sep_EmptyRoad = "g";
    std::array<std::string, 50> RoadNames = {
        "1",     "1,0.5",   "1,1.5",   "1-2",   "1-2,0.5", "1-2,1.5", "1-3",   "1-3,0.5", "1-3,1.5", "1-4",
        "1-4,0.5", "1-4,1.5", "2",     "2,0.5", "2,1.5",   "2-1",     "2-1,0.5", "2-1,1.5", "2-3",   "2-3,0.5",
        "2-3,1.5", "3",     "3,0.5",   "3,1.5", "3-1",     "3-1,0.5", "3-1,1.5", "3-2",   "3-2,0.5", "3-2,1.5",
        "3-3",   "3-3,0.5", "3-3,1.5", "4",     "4,0.5",   "4,1.5",   "4-1",     "4-1,0.5", "4-1,1.5", "4-4",
        "4-4,0.5", "4-4,1.5", "5",     "b1",    "reward_field", "6",   "7",       "8",     "b0.5",    "b1.5"};
    Vec3 MovetDirection{0, 0, -1};
    float TrailOffsetUp = 0;

    // ------------------------------------------ tuning: speed and forward motion
    float MoveSpeed = 0.01f;
    float MoveSpeed_LevelAdd = 0.001f;
    Vec2 moveAdd_Limits{0.16f, 0.25f};
    Vec2 move_Limits{0.16f, 1.0f};
    float move_targetLerp = 0.1f;
    float move_SpeedAdd = 0.2f;
    float move_SpeedSub = 0.1f;
    int ar_MissSubtract = 2;
    float MoveAmp = 10;
    float FarJump_MoveBoost = 0.2f;

    // ---------------------------------------- tuning: track layout, environment
    float PanelSpacing = 10;
    float PanelOffset = -10;
    float EndGap = 3;
    float FinishJump = 0.5f;
    float FinisUp = 1;
    float JumpLandOffset = 1;
    float Trampolines_LandOffset = 3.5f;
    float slp_JumpCoef = 1;
    int EnvPanelCount = 3;
    float EnvSpacing = 50;
    Vec3 Env_Offset{0, -175.2f, 0};
    float Env_OffsetStart = -5;
    float MaxDist = 20;
    Vec2 progressRange{-140, 140};

    // ------------------------------------- tuning: launchers, obstacles, hits
    float tr_JumpSpeed = 0.82f, tr_JumpHeight = 0.1f;
    float slp_JumpSpeed = 1, slp_JumpHeight = 1;
    float Trampolines_JumpHeight = -4;
    float TrampolinesSpacing = 6;
    float obst_ActivationObstaclesAdd = 0;
    float obst_MoveSpeedAdd = 1, obst_ScaleSpeedAdd = 1;
    float Obst_RayLenght = 1;
    float Obst_SideDist = 1;
    int HP = 1;
    float AfterHitShiled_Time = 1.5f;
    float Gameover_BackOffset = 12;

    // ---------------------------------------------------------- tuning: coins
    std::string coinA_Idle = "Coin_idle";
    std::string coinA_Pick = "Coin_collect";
    float coin_AnimCrossFade = 0.1f;
    float coin_PickUp_Range = 1;
    float coin_AnimDelay = 0.2f;
    int coin_PickAdd = 1;

    // --------------------------------------- tuning: twist controls and trails
    float StartPos = -2.5f;
    float IntroDistance = 10;
    float intro_SideSize = 0.75f;
    Vec2 IntroSpeed{1, -0.6f};
    float IntroSpeedB = 5.5f;
    float IntroThresh = 0.5f;
    float LerpEase = 1;
    float SpinSpeed = -80;
    float MoveInSpeed = 0.7f, MoveOutSpeed = 1.4f;
    float FirstKnotTimeTap = 1;
    float NoLoopThresh = 0.1f;
    float CenterBackLoop = 0.52f;
    Vec3 RestPos{7, 0, 0};
    Vec3 OndulationSize{5, 0, 0};
    Vec3 OndulationSpeed{1, 0, 0};
    float LerpSpeed = 1;
    float ColorChangeThresh = 0.18f;
    float tempCoef = 1.5f;
    float f_ThStart = 0.2f;
    float f3 = 0;

    // ------------------------------------------------ tuning: colour and camera
    float ColorLerpSpeed = 2;
    std::string CameraRotations = "0,90;-60,45;0,0;0,-75";
    float CamLerpSpeed = 1;
    float IntroCamLerp = 3;
    float camFollowGradeSpeed = 1;
    Vec2 camFollowGrade{0.1f, 1};

    // ------------------------------------- tuning: jumps and the end of a level
    float JumpHeight = 7;
    float SquishSpeed = 4;
    Vec3 SquishScale1{1.8f, 0.6f, 1.8f};
    float BallRadius = 1.1f;  // how far a ball's foot lies under its centre, Mesh's origin
    Vec2 gSplash_ScaleRandom{2.1f, 2.65f};
    float Splashes_OffDelay = 5;
    float LastSplash_OffDelay = 0.5f;
    float endLand_PosOffset = 10, endLand_Spacing = 20;
    float LastJump_Speed = 0.6f;
    float LastBounce_Height = 4, LastBounce_Speed = 0.84f;
    Vec2 LastBounce_Distance{3, 7};
    float Powerbar_LerpSpeed = 5;
    float HappyEnd_Delay = 2;
    float Confetti_Delay = 1;
    float FailedEnd_Duration = 1;
    float Cool_Dist = 5.5f;
    std::vector<std::string> coolT_AllArches = {"PERFECT!", "NICE!", "ON FIRE!", "BRILLIANT!", "WELL DONE!"};
    std::vector<std::string> coolT_AllCoins = {"AMAZING!", "COOL!", "SUPER! ", "MARVELOUS!", "INCREDIBLE!"};

    // ------------------------------------------------------ run state: level flow
    int Level = 1;
    int c_Level = 0;
    int Moving = 0;    // -1 waiting, 1 intro, 2 running, -2 ended
    int GameOver = 0;  // 0 playing, 1 completed, 2 failed, 20 end screen shown
    bool LvlRes = false;
    bool CanControl = true;
    bool moveOn = false;
    int IntroAnim = -1;
    float LvlTimer = 0;
    float timerCount = 0;
    float CoolShow = 0;
    RoutineHandle PowerBar;
    Ref<GameObject> UI_canvas;
    int bg_C_id = 0;
    int camId = -1;
    RoutineHandle CamR;
    int CoinsTotal = 0;
    int CoinsCurrent = 0;
    int CoinsPicked = 0;  // coins collected on the track since the level (re)started

    // ----------------------------------------------------------- run state: track
    std::vector<std::string> strPub1_AllLevels;
    std::vector<std::string> strPub3_Level;
    int PanelCount = 5;
    std::vector<Ref<GameObject>> List_BgPannels;
    std::vector<Ref<GameObject>> List_EnvirPanels;
    int ArchesBuilt[2] = {};  // arches of each pArch kind on the track
    Ref<GameObject> BG_Parent;
    Ref<GameObject> Env_Parent;
    float finRoadDist = -1;
    float finDist = -1;
    int pId = 0;
    int eId = 0;
    std::string tempStr = "";

    // ----------------------------------------------------------- run state: speed
    float move_targetSpeed = 0;
    float moveBoost = 0;
    int ar_MissCount = 0;
    int ar_MissCount_Level = 0;

    // ------------------------------------ run state: motion, jumps, hits, colours
    float LerpPos = 0;
    int OndulateStep = 0;
    int btnPress = 0, firstPress = 0;
    float tapHoldAdd = 0;
    int forceCenter = 0;
    bool isNoLoopClose = false;
    float sineAdd = 90;
    float sineColor = 0;
    bool dir = false;
    Vec3 targetPos1{}, targetPos2{};
    float tempX = 0;
    int trailAdd = -1;
    // Side of the centre line (+1, -1; 0 before the first look) where the crossing
    // check last saw Char1M.
    int crossSide = 0;
    int loopsFinished = 0;
    int cId = -1;
    RoutineHandle ColorL;
    Color MidBlend_Color, tMidBlend_Color, c1_Color, c2_Color, MidBlend_eColor, c1_eColor, c2_eColor, t1_Color,
        t2_Color, t1_eColor, t2_eColor;
    RayHit hit;
    float camFollowGradeAdd = 0;
    int Jump = 0;
    float jumpAdd = 0;
    Vec2 j_Pos{};
    float JumpHeightAdd = 0, JumpSpeedAdd = 0;
    float SquishAdd = 0;
    bool LastJump = false;
    int c_HP = 0;
    float noHit_Timer = 0;
    bool noHit_Force = false;
    Vec3 tempObst{};
    RayHit hitObs;
    Vec3 tempPos{};

    // ------------------------------------------------------------ working fields
    Ref<GameObject> varObj;
    int varInt = 0, varInt2 = 0;
    float varFloat = 0, f1 = 0, f2 = 0, aflVar = 0, aflVar2 = 0;
    std::string varstr;
    std::vector<std::string> strArr1, strArr2;
    Vec3 varV3{};
    bool b1 = false, b2 = false;

    // ================================================================ operations

    // ---- game/
    void RenderQ();
    void MoveUpdate();
    void LvlReset();
    void LvlContinue();
    void NextLevel();
    void HP_Reset();
    // The pair's z: the world z of PlayerPivot (0 without a pivot).
    float PairZ() const;
    // Preference keys: the product name followed by "_Coins" / "_Level".
    static std::string CoinsKey();
    static std::string LevelKey();
    // Clones the screen template under Canvas into UI_canvas (the previous screen
    // stays); its screen component, or null when the template or canvas is missing.
    // fromPool takes the copy made ahead at the reset instead (a clone once it is used).
    UI_Objs* CloneScreen(bool fromPool = false);
    // Removes every screen (clone carrying UI_Objs) under Canvas; the level reset starts clean.
    void RemoveScreens();
    // Pair z / finDist clamped to 0..1: where the progress marker stands.
    float ProgressFraction() const;
    void PlaceProgressMarker();
    // The level's start colours on the four character materials (no render queue change).
    void ApplyStartColours();

    // ---- level/
    void FormationSpawn();
    float FloatParse(const std::string& text);
    void BgInit();
    void PanelsChk();
    void BG_Move();
    void EnvirChk();
    // The world z where a road panel clone ends (its road mesh child's length, or its own).
    float PanelEnd(const GameObject& panel) const;
    // Colours the camera background and the environment for colour set k (no render queue change).
    void ApplyColorSet(int k);
    // PanelsChk's steps for one row.
    GameObject* RowTemplate(int row, std::string& token0, float& offset);
    void PlaceTrampolineCoins(GameObject& rowPanel);
    void PlaceFinish(float rowStart);
    void PlacePendingSlope(const std::string& row);
    void PlaceRowToken(const std::string& token, const std::string& row, GameObject& rowPanel);

    // ---- motion/
    void InputChk();
    void ControlsDo();
    // The colour change of a crossing (called by ControlsDo).
    void CrossingChk();
    // Half-width of the centre zone where a knot may end (world x, around 0).
    static constexpr float kCentreZone = 0.3f;
    void aCv(float LimitValue, int Type);
    void TrailProcess();
    void aCv_Y(float LimitValue, float TimeValue, int Type);
    void PaintPointsPlace();
    // Intro step while IntroAnim <= 3; false when the control step ends here (the spread).
    bool IntroStep();
    void TutorialChk();
    void ColorChange();
    Routine ColorLerp(MaterialRef ColorEnd1, MaterialRef ColorEnd2);
    void CamRotate();
    Routine CamRot_e(Vec3 rotTarg, float fovTarg);
    Routine CamRePos_e(Vec3 rotTarg, Vec3 pos2, float fovTarg);
    void CamMove();
    // A palette too short for the colour cycle is reported once per manager.
    bool paletteWarned = false;

    // ---- track/
    void JumpStart();
    void JumpingDo();
    void GroundSplashes(float FadeTime);
    void FillEffectPools();
    Routine fJump_PowerBar();
    void ObstacleChk();
    void HP_Hit(bool fall);
    void CoinCollect(GameObject* CoinObj);
    void Assign_brokenMats();
    Routine NoHit_Blink();
    // The beat of a fall: the camera shakes, then settles back where it was.
    Routine FallShake();
    static constexpr float kFallShakeSeconds = 0.45f;
    static constexpr float kFallShakeSize = 0.35f;
    Routine RewardCalc();
    void RewardLand(const std::string& CoinsCount);
    void HappyEnd();
    void BadEnd();
    void EndConfetti_Spawn();
    // Shield blink phase speed (radians per second): a few flashes per shield.
    float NoHit_BlinkSpeed = 12;
    // Seconds the reward routine looks for a block under the still pair before it
    // ends the level without an award.
    float RewardSearch_Time = 5;
    bool noRewardField = false;  // the final jump found no reward field to aim at
    RoutineHandle NoHitBlink_R;
    RoutineHandle FallShake_R;
    // The first child of BG_Parent whose name contains "reward", or null.
    GameObject* RewardField() const;
    // JumpingDo's blocks; JumpFlight is false when a crash ended the step.
    void JumpLaunch(float z);
    bool JumpFlight(float z);
    void JumpTouchdown(float z);
    void JumpSquish(float z);
    void JumpSettle();
    // Both balls flattened by scale with their feet kept on the road.
    void SquashBalls(Vec3 scale);
    // Swaps in a broken shell under a character's spinning body.
    void BreakShell(GameObject* spin, GameObject* shellTemplate, ObjectPool& shells, const MaterialRef& body);

protected:
    void OnCreate() override;
    void OnFirstFrame() override;
    void Update() override;
    void FixedUpdate() override { MoveUpdate(); }
};

}  // namespace tints
