// Level progression analytics: start, complete, fail and continue events.
//
// One tracker lives for the whole process: the first one created keeps its object
// across scene loads and initialises the analytics SDK; a copy that a reloaded scene
// brings destroys its object at creation. The reporting operations are static and do
// nothing while no tracker exists, while no SDK is installed (platform/Analytics.h), or
// while the player's analytics answer is unknown or off (privacy/Consent.h).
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
    // The completed screen's "x3 coins" video paid out: a design event of its own,
    // "Reward:TripleCoins:<level id>" with the coins it added.
    static void TrackCoinsTripled(int levelNumber, int coinsAdded);

    // The level number zero-padded to five digits up to 9999 ("00007"); larger as is.
    static std::string GetLevelAnalyticsId(int levelNumber);

protected:
    void OnCreate() override;
    // Steps the SDK's frame work (delivery, where it has no thread of its own).
    void Update() override;

private:
    // A fail or continue event's texts, built in kept room: a run's end allocates nothing.
    std::string progression_, obstacle_;
};

}  // namespace tints
