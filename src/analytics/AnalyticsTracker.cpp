/*
 * Turns level events into progression and design events of the analytics SDK. Each Track function
 * first asks Sink for the SDK and does nothing on null, so consent is read anew at every event.
 * Start and completion send the padded level id; failure and continue send progress, distance and
 * obstacle, built in two strings that the instance owns.
 */
#include "analytics/AnalyticsTracker.h"

#include <charconv>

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

// Percentages in the log number form: 0.5 -> "50", 0.123 -> "12.3".
std::string Percent(float progress_percentage) { return Num(progress_percentage * 100.0f); }

void AppendInt(std::string& out, int v) {
    // The longest int, -2147483648, has 11 characters, so 16 are enough. If the conversion failed,
    // nothing would be appended.
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, ec == std::errc{} ? end : digits);
}

}  // namespace

void AnalyticsTracker::OnCreate() {
    if (instance && instance.Get() != this) {
        GameObject::Destroy(&Object());
        return;
    }
    if (AnalyticsSdk* sdk = CurrentAnalyticsSdk()) sdk->Initialize(Version());
    instance = this;
    // Room is reserved once; later assign and append calls reuse it while a text stays within 96
    // characters.
    progression_.reserve(96);
    obstacle_.reserve(96);
    Engine::Current().KeepAcrossLoads(&Object());
}

void AnalyticsTracker::Update() {
    if (instance.Get() != this) return;  // once a frame, whatever copies a scene brings
    if (AnalyticsSdk* sdk = CurrentAnalyticsSdk()) sdk->Tick();
}

std::string AnalyticsTracker::GetLevelAnalyticsId(int n) {
    const std::string digits = std::to_string(n);
    // The zeros make ids sort as text in number order up to 99999: 7 becomes 00007 and 42 becomes
    // 00042.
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
    AnalyticsSdk* sdk = Sink();
    if (!sdk) return;
    // Sink answers null without an instance, so this dereference holds once sdk is set.
    AnalyticsTracker& t = *instance.Get();
    t.progression_.assign("Progress_").append(Percent(progress_percentage)).append(" Distance_");
    AppendInt(t.progression_, distance);
    t.obstacle_.assign("HitObstacle_").append(obstacleName);
    sdk->ProgressionEvent(ProgressionStatus::Fail, Version(), t.progression_, t.obstacle_);
}

void AnalyticsTracker::TrackLevelContinue(int, float progress_percentage, int distance,
                                          const std::string& obstacleName) {
    AnalyticsSdk* sdk = Sink();
    if (!sdk) return;
    AnalyticsTracker& t = *instance.Get();
    // Progress 0.5 at distance 120 gives "Continue From AdProgress_50Distance_120"; the fail
    // event's text for the same run is "Progress_50 Distance_120".
    t.progression_.assign("Continue From AdProgress_").append(Percent(progress_percentage)).append("Distance_");
    AppendInt(t.progression_, distance);
    t.obstacle_.assign("HitObstacle_").append(obstacleName);
    sdk->ProgressionEvent(ProgressionStatus::Undefined, Version(), t.progression_, t.obstacle_);
}

void AnalyticsTracker::TrackCoinsTripled(int levelNumber, int coinsAdded) {
    if (AnalyticsSdk* sdk = Sink())
        sdk->DesignEvent("Reward:TripleCoins:" + GetLevelAnalyticsId(levelNumber), coinsAdded);
}

}  // namespace tints
