#include "analytics/AnalyticsTracker.h"

namespace tints {

Ref<AnalyticsTracker> AnalyticsTracker::instance;

// Placeholders until the analytics room lands.
void AnalyticsTracker::TrackLevelStart(int) {}
void AnalyticsTracker::TrackLevelCompleted(int) {}
void AnalyticsTracker::TrackLevelFailed(int, float, int, const std::string&) {}
void AnalyticsTracker::TrackLevelContinue(int, float, int, const std::string&) {}

}  // namespace tints
