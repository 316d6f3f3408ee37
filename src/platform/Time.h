// Game time. Read through Time:: from anywhere on the frame loop's thread.
#pragma once

#include <cstdint>

namespace tints {

struct TimeState {
    float deltaTime = 0;           // scaled frame time (the fixed step inside physics steps)
    float unscaledDeltaTime = 0;
    double fixedDeltaTime = 1.0 / 60.0;
    double time = 0;               // scaled game time since start
    double unscaledTime = 0;
    float timeScale = 1;
    int64_t frameCount = 0;
    int targetFrameRate = -1;      // the game asks; the window loop obeys
    bool inFixedStep = false;
};

struct Time {
    // Frame time in frame updates and routines, the fixed step in physics steps.
    static float DeltaTime();
    static float UnscaledDeltaTime();
    static float FixedDeltaTime();
    static float GameTime();
    static double GameTimeExact();
    static float TimeScale();
    static void SetTimeScale(float s);
    static int64_t FrameCount();
    static int TargetFrameRate();
    static void SetTargetFrameRate(int fps);
};

}  // namespace tints
