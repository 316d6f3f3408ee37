// Level progression analytics: start, complete, fail and continue events.
//
// (Interface agreed with the game core; the analytics room fills in the rest.)
#pragma once

#include <string>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace tints {

class AnalyticsTracker final : public Behaviour<AnalyticsTracker> {
public:
    static Ref<AnalyticsTracker> instance;

    // All do nothing while no tracker exists.
    static void TrackLevelStart(int levelNumber);
    static void TrackLevelCompleted(int levelNumber);
    static void TrackLevelFailed(int levelNumber, float progress_percentage, int distance,
                                 const std::string& obstacleName);
    static void TrackLevelContinue(int levelNumber, float progress_percentage, int distance,
                                   const std::string& obstacleName);
};

}  // namespace tints
