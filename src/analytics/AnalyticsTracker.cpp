#include "analytics/AnalyticsTracker.h"

#include "platform/Analytics.h"
#include "platform/AppInfo.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "privacy/Consent.h"

namespace tints {

Ref<AnalyticsTracker> AnalyticsTracker::instance;

namespace {

// Where events go: nowhere without a tracker or an SDK, nor before the player said yes.
AnalyticsSdk* Sink() {
    return AnalyticsTracker::instance && Consent::AnalyticsOn() ? CurrentAnalyticsSdk() : nullptr;
}

std::string ObstacleText(const std::string& obstacleName) { return "HitObstacle_" + obstacleName; }

// Percentages in the log number form: 0.5 -> "50", 0.123 -> "12.3".
std::string Percent(float progress_percentage) { return Num(progress_percentage * 100.0f); }

}  // namespace

void AnalyticsTracker::OnCreate() {
    if (instance && instance.Get() != this) {
        GameObject::Destroy(&Object());
        return;
    }
    if (AnalyticsSdk* sdk = CurrentAnalyticsSdk()) sdk->Initialize(Version());
    instance = this;
    Engine::Current().KeepAcrossLoads(&Object());
}

void AnalyticsTracker::Update() {
    if (instance.Get() != this) return;  // once a frame, whatever copies a scene brings
    if (AnalyticsSdk* sdk = CurrentAnalyticsSdk()) sdk->Tick();
}

std::string AnalyticsTracker::GetLevelAnalyticsId(int n) {
    const std::string digits = std::to_string(n);
    if (n <= 9) return "0000" + digits;
    if (n <= 99) return "000" + digits;
    if (n <= 999) return "00" + digits;
    if (n <= 9999) return "0" + digits;
    return digits;
}

void AnalyticsTracker::TrackLevelStart(int levelNumber) {
    if (AnalyticsSdk* sdk = Sink())
        sdk->ProgressionEvent(ProgressionStatus::Start, Version(), GetLevelAnalyticsId(levelNumber));
}

void AnalyticsTracker::TrackLevelCompleted(int levelNumber) {
    if (AnalyticsSdk* sdk = Sink())
        sdk->ProgressionEvent(ProgressionStatus::Complete, Version(), GetLevelAnalyticsId(levelNumber), {},
                              1);
}

void AnalyticsTracker::TrackLevelFailed(int, float progress_percentage, int distance,
                                        const std::string& obstacleName) {
    if (AnalyticsSdk* sdk = Sink())
        sdk->ProgressionEvent(
            ProgressionStatus::Fail, Version(),
            "Progress_" + Percent(progress_percentage) + " Distance_" + std::to_string(distance),
            ObstacleText(obstacleName));
}

void AnalyticsTracker::TrackLevelContinue(int, float progress_percentage, int distance,
                                          const std::string& obstacleName) {
    if (AnalyticsSdk* sdk = Sink())
        sdk->ProgressionEvent(ProgressionStatus::Undefined, Version(),
                              "Continue From AdProgress_" + Percent(progress_percentage) + "Distance_" +
                                  std::to_string(distance),
                              ObstacleText(obstacleName));
}

void AnalyticsTracker::TrackCoinsTripled(int levelNumber, int coinsAdded) {
    if (AnalyticsSdk* sdk = Sink())
        sdk->DesignEvent("Reward:TripleCoins:" + GetLevelAnalyticsId(levelNumber), coinsAdded);
}

}  // namespace tints
