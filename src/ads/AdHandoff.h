// What an ad wrapper's event handlers hand to its frame update. The handlers run on the ad
// network's thread and touch nothing but this, under its lock; the wrapper component and
// the handlers share it, so an event that comes after the component is gone lands here
// harmlessly instead of in freed memory.
#pragma once

#include <mutex>

namespace tints::Ads {

struct AdHandoff {
    std::mutex justClosedLock;
    bool adJustClosed = false;
    bool rewarded = false;  // rewarded videos: the reward was earned
};

}  // namespace tints::Ads
