// The screen component on the root of the screen template: intro, tutorial
// prompts, continue offer, failed and completed screens.
//
// Every screen is a fresh clone of the template under the game manager's canvas. A clone
// switches its own panels, waits for the player and the ad controller, calls back into
// the game manager (continue, restart, next level) and then destroys itself.
//
// Binding: on create, every panel field the template left empty is taken from the
// clone's descendant of the same name ("BlackRibbon", "BlackFull", "uComplete",
// "uFailed", "uAd", "uIntro", "uIntro_t1"); lvlTexts, when empty, from every text label
// on a descendant whose name begins with "lvlText". The controls "Btn_Watch",
// "Btn_Skip" and "Btn_Next" are wired to VidShow, AdExpire and NextLvl.
//
// Between the levels: the intro's "Btn_Shop" opens the shop (ShopPanel on "uShop") and
// "Btn_Privacy" the consent dialog (ConsentDialog on "uConsent"), which the intro also
// opens by itself while no answer is known. The completed panel shows the level summary
// ("Summary": coins picked up, the block landed on and its award, the new total) and, beside
// "Btn_Next", "Btn_Triple": once per completed level a rewarded video triples the coins the
// level brought. A video that does not fill, or closes without its reward, pays nothing and
// leaves the offer in place; a reward the controller hands over late (its grace after a
// close) still pays, once, and anything after the offer moved on is ignored.
//
// Ad callbacks (AdShow2, AdShow_Comp, AdContinue2, Failed2) only schedule their step
// 0.1 s later. They may arrive from any thread (they hop to the frame loop), late (after
// the screen has moved on or is gone: ignored) or twice (the second is ignored).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/UI.h"

namespace tints {

class UI_Objs final : public Behaviour<UI_Objs> {
public:
    // The screen component that was enabled last.
    static Ref<UI_Objs> instance;

    // How long a shown interstitial may stay silent before the flow goes on without
    // its closed event (unscaled seconds): an ad that never reports must not strand
    // the player on a dead screen.
    static constexpr float kInterstitialSilenceLimit = 60;

    Ref<GameObject> BlackRibbon;  // dimming band behind the failed and completed panels
    Ref<GameObject> BlackFull;    // full-screen dimming behind the continue offer
    Ref<GameObject> uComplete;
    Ref<GameObject> uFailed;
    Ref<GameObject> uAd;     // the continue offer; carries the countdown ring
    Ref<GameObject> uIntro;  // children "Tutor_c_start", "Tutor_c_start_t", "Tutor_c", "Tutor_r"
    Ref<GameObject> uIntro_t1;
    std::vector<Ref<TextLabel>> lvlTexts;
    bool Vibrated = false;
    std::string varstr;     // the uIntro child the current prompt shows
    std::string tutSwitch;  // "cross" (a press ends the prompt) or "release"

    // ---- called by the game manager
    void Intro_UI();
    void Intro_Tut(int ID);
    void Completed();
    void AdOn();

    // ---- the flow's steps (controls of the template may call them too)
    void Completed2();
    void AdShow_Comp();  // ad callback
    void AdOn2();
    void AdShow2();  // ad callback
    void AdShow();
    void VidShow();
    void AdContinue2();  // ad callback
    void AdContinue();
    void Failed2();  // ad callback
    void Failed();
    void AdExpire();
    void LvlReset();
    void NextLvl();
    void NextLvl_Do();
    void SelfOff();
    void SetOnOff(bool bR, bool bF, bool uC, bool uF, bool uA, bool uI);
    void VibrateCheck();
    // ---- between the levels
    void ShopOpen();
    void PrivacyOpen();
    void ConsentAsk();  // opens the consent dialog when no answer is known
    void TripleShow();  // the "x3 coins" video
    void TripleReward2();  // ad callback
    void TripleGrant();
    void TripleMissed();
    // The coins the triple would add (twice what the level brought) and whether it was paid.
    int TripleExtra() const;
    bool TriplePaid() const { return triplePaid_; }
    void InterstitialReady_Metrica() {}
    void InterstitialWatch_Metrica() {}

    // ---- routines
    Routine TapStart();
    Routine Tut_Tap();
    Routine EndWait();
    Routine TapOff_Listen();
    Routine TripleOffer();  // keeps the offer's look in step with the video's readiness

    void RemapRefs(const CloneMap& map) override;
    // A copy made ahead (ObjectPool) binds itself when it is taken, in a running frame:
    // the room its level labels and summary texts need is made here, when it is made.
    void Restore(const Component& original) override;

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    // Where the screen stands, so ad callbacks that come late or twice change nothing.
    enum class Stage { Idle, AdsFailInterstitial, Video, CompleteInterstitial, TripleVideo };

    // A delayed call of one of the flow's steps, by its name.
    void Schedule(CallName name, void (UI_Objs::*step)(), float delay);
    // A callback for the ad controller: runs `step` on this screen, on the frame loop.
    std::function<void()> AdCallback(void (UI_Objs::*step)());
    void ShowInterstitialThen(Stage stage, void (UI_Objs::*onClosed)());
    Routine InterstitialWatch(Stage stage, void (UI_Objs::*onClosed)());
    void Wire(const char* button, void (UI_Objs::*action)());
    // The intro's own panels back after the shop or the dialog closed.
    void IntroBack();
    void ShowSummary();
    void ShowTripleOffer();

    Stage stage_ = Stage::Idle;
    bool pausedTime_ = false;  // Tut_Tap stopped the game and has not restarted it
    RoutineHandle endWait_;
    RoutineHandle tapOff_;
    RoutineHandle tripleOffer_;
    bool triplePaid_ = false;
    int tripleLook_ = -1;  // what Btn_Triple shows now (ShowTripleOffer)
    bool completedShown_ = false;
};

}  // namespace tints
