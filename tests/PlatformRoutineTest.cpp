// Timed routines, delayed calls and the callables they hold.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/InlineCallback.h"

using namespace tints;

namespace {

class Host final : public Behaviour<Host> {};

Routine Steps(std::vector<int>& log) {
    log.push_back(1);
    co_await NextFrame{};
    log.push_back(2);
    co_await Seconds{0.5f};
    log.push_back(3);
}

Routine Counter(int& n) {
    for (;;) {
        ++n;
        co_await NextFrame{};
    }
}

class RoutineTest : public testing::Test {
protected:
    Engine engine;
    GameObject* obj = GameObject::Create("host");
    Host* host = obj->AddComponent<Host>();
    void Frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) engine.Frame(dt);
    }
};

}  // namespace

TEST_F(RoutineTest, RunsToFirstWaitAtOnceThenFollowsWaits) {
    std::vector<int> log;
    RoutineHandle h = host->StartRoutine(Steps(log));
    EXPECT_EQ(log, std::vector<int>{1});
    EXPECT_TRUE(h.IsRunning());
    Frames(1);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    Frames(4);  // 0.4 s into a 0.5 s wait
    EXPECT_EQ(log.size(), 2u);
    Frames(1);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(h.IsRunning());
}

TEST_F(RoutineTest, SecondsObeyTimeScaleButNextFrameDoesNot) {
    std::vector<int> log;
    host->StartRoutine(Steps(log));
    int frames = 0;
    host->StartRoutine(Counter(frames));
    Time::SetTimeScale(0);
    Frames(20);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));  // stuck in its Seconds wait
    EXPECT_EQ(frames, 21);                      // per-frame routines keep going
    Time::SetTimeScale(1);
    Frames(6);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(RoutineTest, StoppedOrDeactivatedRoutinesNeverResume) {
    int a = 0, b = 0, c = 0;
    RoutineHandle ha = host->StartRoutine(Counter(a));
    ha.Stop();
    GameObject* other = GameObject::Create("other");
    Host* h2 = other->AddComponent<Host>();
    h2->StartRoutine(Counter(b));
    GameObject* gone = GameObject::Create("gone");
    gone->AddComponent<Host>()->StartRoutine(Counter(c));
    other->SetActive(false);
    GameObject::Destroy(gone);
    Frames(5);
    other->SetActive(true);
    Frames(5);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);  // it still ran in the frame of the Destroy request
    EXPECT_FALSE(ha.IsRunning());
    EXPECT_EQ(engine.RunningRoutineCount(), 0);
    // An inactive object starts nothing.
    other->SetActive(false);
    EXPECT_FALSE(h2->StartRoutine(Counter(b)).IsRunning());
}

TEST_F(RoutineTest, ARoutineMayStopItselfAndStartOthers) {
    RoutineHandle self;
    int inner = 0;
    auto body = [&]() -> Routine {
        co_await NextFrame{};
        host->StartRoutine(Counter(inner));
        self.Stop();
        co_await NextFrame{};
        ADD_FAILURE() << "resumed after stopping itself";
    };
    self = host->StartRoutine(body());
    Frames(3);
    EXPECT_FALSE(self.IsRunning());
    EXPECT_EQ(inner, 3);
}

TEST_F(RoutineTest, UntilWaitsForItsCondition) {
    bool go = false;
    int after = 0;
    auto body = [&]() -> Routine {
        co_await Until{[&] { return go; }};
        ++after;
    };
    host->StartRoutine(body());
    Frames(3);
    EXPECT_EQ(after, 0);
    go = true;
    Frames(1);
    EXPECT_EQ(after, 1);
}

TEST_F(RoutineTest, DelayedCallsByName) {
    std::vector<std::string> ran;
    host->Invoke("HappyEnd", [&] { ran.push_back("HappyEnd"); }, 2.0f);
    host->Invoke("Other", [&] { ran.push_back("Other"); }, 0.5f);
    host->Invoke("Cancelled", [&] { ran.push_back("Cancelled"); }, 0.5f);
    EXPECT_TRUE(host->IsInvoking("HappyEnd"));
    host->CancelInvoke("Cancelled");
    Frames(10);  // 1 s
    EXPECT_EQ(ran, std::vector<std::string>{"Other"});
    Frames(10);
    EXPECT_EQ(ran, (std::vector<std::string>{"Other", "HappyEnd"}));
    EXPECT_FALSE(host->IsInvoking("HappyEnd"));
    // Scaled time: nothing is due while the game is paused.
    host->Invoke("Paused", [&] { ran.push_back("Paused"); }, 0.3f);
    Time::SetTimeScale(0);
    Frames(10);
    EXPECT_EQ(ran.size(), 2u);
    // Destroyed owners never call back (the call was not due before the frame ended).
    Time::SetTimeScale(1);
    GameObject::Destroy(obj);
    Frames(5);
    EXPECT_EQ(ran.size(), 2u);
}

// A delayed call or a press holds its callable in place: what it captured lives exactly as
// long as some copy of the callable, and each copy keeps its own state.
TEST(InlineCallbackTest, CapturesLiveAsLongAsTheirCopies) {
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    int calls = 0;
    {
        InlineCallback a = [token, &calls, n = 0]() mutable { *token = ++n; ++calls; };
        token.reset();
        InlineCallback b = a;             // a copy: its own counter, the same token
        InlineCallback c = std::move(a);  // a moved-from callback is empty
        EXPECT_FALSE(a);
#if !defined(__EMSCRIPTEN__)  // the browser build catches no exceptions: a throw ends the page
        EXPECT_THROW(a(), std::bad_function_call);
#endif
        b();
        b();
        c();
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(*watch.lock(), 1);  // c's own count, written last
        b = c;                         // b's old capture goes, c's is copied in
        b = nullptr;
        EXPECT_FALSE(watch.expired());
        c = [] {};
        EXPECT_TRUE(watch.expired());
        c();
    }
    EXPECT_EQ(calls, 3);
}
