// The player's answers on personalised ads and analytics.
//
// Until an answer is known nothing may ask the ad network or the analytics sink for
// anything: the ad controller waits, the tracker drops its events, the sink neither
// writes nor uploads. A window run asks with the consent dialog on the first start and
// keeps the answers in the preference store ("<product>_ConsentAds" and
// "<product>_ConsentAnalytics", 0 or 1); the Privacy entry asks again. A run may be given
// its answers instead (--consent; a headless run without the flag counts as yes to
// both): those hold for the run and are not stored.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tints {

class PreferenceStore;

struct ConsentChoice {
    bool personalisedAds = true;
    bool analytics = true;
    bool operator==(const ConsentChoice&) const = default;
};

class Consent {
public:
    static std::string AdsKey();
    static std::string AnalyticsKey();

    // The answers this run was given (nullopt: the stored ones, or the dialog).
    static void SetRunChoice(std::optional<ConsentChoice> choice);
    // The answers in force: the run's, else the stored ones, else none yet.
    static std::optional<ConsentChoice> Current();
    static bool Known() { return Current().has_value(); }
    static bool PersonalisedAds();  // known and yes
    static bool AnalyticsOn();      // known and on

    // The player's answers from the dialog: stored (when the engine has a store), in
    // force at once, and passed to the analytics sink.
    static void Answer(ConsentChoice choice);
    // Goes up with every change of the answers in force, so a service notices one.
    static uint32_t Revision();
    // Tells the installed analytics sink whether it may record and upload.
    static void ApplyToAnalytics();

    // "ads=0|1,analytics=0|1" (either order, both needed). False with a message otherwise.
    static bool Parse(std::string_view text, ConsentChoice& out, std::string& error);
    // Back to a fresh process (tests).
    static void ResetForTests();
};

}  // namespace tints
