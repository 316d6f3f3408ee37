#include "render/DynamicResolution.h"

#include <algorithm>

namespace tints::render {

void DynamicResolution::Start(double fullMs, double floorMs, double budgetMs) {
    count_ = 0;
    calm_ = 0;
    smooth_ = true;
    const double floorScale = kSteps.back();
    // A floor frame slower than the full one is noise: then nothing is known to
    // shrink with the pixels, and the whole cost stays at every scale.
    const double pixelsMs = std::max(0.0, (fullMs - floorMs) / (1 - floorScale * floorScale));
    const double fixedMs = std::max(0.0, fullMs - pixelsMs);
    const int last = static_cast<int>(kSteps.size()) - 1;
    step_ = 0;
    while (step_ < last) {
        const double s = kSteps[static_cast<std::size_t>(step_)];
        if (fixedMs + pixelsMs * s * s <= kHighShare * budgetMs) break;
        ++step_;
    }
}

void DynamicResolution::Add(double workMs, double budgetMs) {
    samples_[static_cast<size_t>(count_++)] = workMs;
    if (count_ < kWindow) return;
    count_ = 0;
    // A full window of frames at the current setting; its median decides.
    std::nth_element(samples_.begin(), samples_.begin() + kWindow / 2, samples_.end());
    const double share = samples_[kWindow / 2] / budgetMs;
    const int last = static_cast<int>(kSteps.size()) - 1;
    if (share > kHighShare) {
        calm_ = 0;
        if (step_ == last) {
            smooth_ = false;
            return;
        }
        // Far over the line, one step a window kept a slow device at a stuttering
        // rate for seconds at a level's start. A frame's work shrinks at most as its
        // pixels do (the part before the first pixel does not shrink at all), so the
        // first step where the pixels alone bring it under the line is never lower
        // than one step a window would have walked to.
        const float now = kSteps[static_cast<std::size_t>(step_)];
        int next = step_ + 1;
        while (next < last) {
            const float ratio = kSteps[static_cast<std::size_t>(next)] / now;
            if (share * static_cast<double>(ratio * ratio) <= kHighShare) break;
            ++next;
        }
        step_ = next;
    } else if (share < kLowShare) {
        if (++calm_ < kCalmWindows) return;
        calm_ = 0;
        // Back the way it came: the smoothing first, then the resolution.
        if (!smooth_)
            smooth_ = true;
        else if (step_ > 0)
            --step_;
    } else {
        calm_ = 0;
    }
}

}  // namespace tints::render
