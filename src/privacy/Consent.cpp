/*
 * Holds the two consent answers and decides which ones are in force. Current() takes the run's own
 * answers if set, then the stored pair, then none; the yes/no getters work from it on each call,
 * so nothing is cached. Answer() and SetRunChoice() change the answers and bump a revision number
 * that a service can compare with the last one it saw. Answer() also passes the result on to the
 * analytics sink.
 */
#include "privacy/Consent.h"

#include "platform/Analytics.h"
#include "platform/AppInfo.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/PreferenceStore.h"

namespace tints {

namespace {

std::optional<ConsentChoice> g_runChoice;
uint32_t g_revision = 1;  // never 0: that means "not seen yet" to a service

// Null without an engine or when the engine has no store; callers then treat the answers as
// unknown or skip saving.
PreferenceStore* Prefs() { return Engine::Exists() ? Engine::Current().prefs : nullptr; }

// A stored answer that is neither 0 nor 1 was not written by us: ask again.
std::optional<bool> StoredFlag(const PreferenceStore& prefs, const std::string& key) {
    if (!prefs.HasKey(key)) return std::nullopt;
    const int v = prefs.GetInt(key);
    if (v == 0 || v == 1) return v == 1;
    Log::Warning("Saved consent " + key + " = " + std::to_string(v) + " is not 0 or 1; asking again");
    return std::nullopt;
}

}  // namespace

std::string Consent::AdsKey() { return std::string(ProductName()) + "_ConsentAds"; }
std::string Consent::AnalyticsKey() { return std::string(ProductName()) + "_ConsentAnalytics"; }

void Consent::SetRunChoice(std::optional<ConsentChoice> choice) {
    g_runChoice = choice;
    ++g_revision;
}

std::optional<ConsentChoice> Consent::Current() {
    if (g_runChoice) return g_runChoice;
    const PreferenceStore* prefs = Prefs();
    if (!prefs) return std::nullopt;
    const std::optional<bool> ads = StoredFlag(*prefs, AdsKey());
    const std::optional<bool> analytics = StoredFlag(*prefs, AnalyticsKey());
    // Both or nothing (they are saved in one transaction; a hand-edited save may hold one).
    if (!ads || !analytics) return std::nullopt;
    return ConsentChoice{*ads, *analytics};
}

bool Consent::PersonalisedAds() {
    const std::optional<ConsentChoice> c = Current();
    return c && c->personalisedAds;
}

bool Consent::AnalyticsOn() {
    const std::optional<ConsentChoice> c = Current();
    return c && c->analytics;
}

void Consent::Answer(ConsentChoice choice) {
    // Current() prefers the run's choice, so it has to follow the new answer here; otherwise the
    // old one would go on hiding what is stored below.
    if (g_runChoice) g_runChoice = choice;
    if (PreferenceStore* prefs = Prefs()) {
        PreferenceStore::Transaction both(*prefs);
        prefs->SetInt(AdsKey(), choice.personalisedAds ? 1 : 0);
        prefs->SetInt(AnalyticsKey(), choice.analytics ? 1 : 0);
        both.Commit();
    }
    ++g_revision;
    Log::Info(std::string("Consent: personalised ads ") + (choice.personalisedAds ? "yes" : "no") +
              ", analytics " + (choice.analytics ? "on" : "off"));
    // Comes last because AnalyticsOn() reads the answers back through Current().
    ApplyToAnalytics();
}

uint32_t Consent::Revision() { return g_revision; }

void Consent::ApplyToAnalytics() {
    if (AnalyticsSdk* sdk = CurrentAnalyticsSdk()) sdk->SetEnabled(AnalyticsOn());
}

bool Consent::Parse(std::string_view text, ConsentChoice& out, std::string& error) {
    std::optional<bool> ads, analytics;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // With no further comma the count is npos, which takes the rest of the text. In
        // "ads=1,analytics=0" the comma is at 5, so the next part starts at 6. A trailing comma
        // leaves an empty part, which is refused below.
        const std::string_view part = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const size_t eq = part.find('=');
        const std::string_view key = part.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1);
        std::optional<bool>* slot = key == "ads" ? &ads : key == "analytics" ? &analytics : nullptr;
        if (!slot || eq == std::string_view::npos || (value != "0" && value != "1")) {
            error = "'" + std::string(part) + "' is not ads=0|1 or analytics=0|1";
            return false;
        }
        if (slot->has_value()) {
            error = std::string(key) + " is given twice";
            return false;
        }
        *slot = value == "1";
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (!ads || !analytics) {
        error = std::string("both answers are needed: ads=0|1,analytics=0|1 (") + (ads ? "analytics" : "ads") +
                " is missing)";
        return false;
    }
    // Written only on success, so a failed parse leaves the caller's value as it was.
    out = ConsentChoice{*ads, *analytics};
    return true;
}

void Consent::ResetForTests() {
    g_runChoice.reset();
    // Counts on rather than going back to 1, so a service that saw an earlier number still
    // notices. Stored answers are untouched.
    ++g_revision;
}

}  // namespace tints
