// Keeps a slow device at the game's pace by drawing the scene at a lower resolution
// (and, as a last step, without the smoothing pass) while frames cost too much of
// their budget, and going back up once they are cheap again. No GL here: the window
// feeds it each frame's measured work and hands the result to the renderer, which
// changes scale without allocating or compiling anything (render/Antialias.h).
//
//   DynamicResolution dr;
//   once, if the device was timed before play:  dr.Start(fullMs, floorMs, 1000.0 / fps);
//   each frame:  dr.Add(workMs, 1000.0 / fps);
//                renderer.SetSceneScale(dr.Scale()); renderer.SetSmoothing(dr.Smooth());
#pragma once

#include <array>
#include <cstddef>

namespace tints::render {

class DynamicResolution {
public:
    // The scale steps, from full size down; each about 30% fewer pixels than the last.
    static constexpr std::array<float, 5> kSteps{1.0f, 0.85f, 0.72f, 0.6f, 0.5f};
    // Decisions look at the median of this many frames (half a second at 30 fps):
    // one slow frame (a save, a page fault) does not move the picture.
    static constexpr int kWindow = 15;
    // Above this share of the budget the picture steps down, as many steps at once as
    // its pixels say it needs; below the lower one, for kCalmWindows windows in a row,
    // it steps back up, one step at a time.
    static constexpr double kHighShare = 0.6, kLowShare = 0.3;
    static constexpr int kCalmWindows = 4;

    // Where play starts, from a frame timed at full size and one at the floor scale
    // (kSteps.back()) before play: the first step from the top whose cost, split into a
    // part that shrinks with the pixels and one that does not, fits under the high
    // line; the floor if none does. That is the step the windows in play would walk
    // down to, without the slow frames on the way. Smoothing stays on: only frames of
    // play turn it off.
    void Start(double fullMs, double floorMs, double budgetMs);
    void Add(double workMs, double budgetMs);
    float Scale() const { return kSteps[static_cast<std::size_t>(step_)]; }
    bool Smooth() const { return smooth_; }

private:
    std::array<double, kWindow> samples_{};
    int count_ = 0;
    int step_ = 0;
    int calm_ = 0;
    bool smooth_ = true;
};

}  // namespace tints::render
