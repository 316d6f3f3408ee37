// The unit tests' main in the web build (run under node). The browser build has no
// threads and no sockets, so the tests that need them are skipped here, each with its
// reason; ctest reports them as skipped (exit code 77) when it runs one on its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Skip {
    const char* pattern;  // a gtest filter pattern
    const char* reason;
};

constexpr const char* kSockets = "needs sockets (a loopback HTTP server); the web build has none";
constexpr const char* kThreads = "needs threads (an ad network or SDK calling from its own thread); the web build has none";

const Skip kSkips[] = {
    {"ConfigFetch.HttpErrorAnnouncesDefaultsThenTheFileOnceItComes", kSockets},
    {"ConfigFetch.LaterHttpErrorsAnnounceNothingMore", kSockets},
    {"ConfigFetch.NetworkErrorsAnnounceNothingAndRetryEvery30Seconds", kSockets},
    {"ConfigFetch.AnOversizedAnswerIsAskedForLessAndLessOften", kSockets},
    {"ConfigFetch.AReproducibleRunTakesTheAnswerInTheFrameThatAsked", kSockets},
    {"ConfigFetch.FileThatFailsToParseAnnouncesNothingAndEndsTheFetch", kSockets},
    {"AdIdFetch.*", kSockets},
    {"AnalyticsCollector.*", kSockets},
    {"AdController.ReadinessFollowsTheConfiguration", kThreads},
    {"AdController.InterstitialCloseFromTheNetworkThreadCallsBackOnTheFrameLoop", kThreads},
    {"AdController.InterstitialThatCannotShowStillCallsBackOnce", kThreads},
    {"AdController.ReloadedSceneKeepsTheFirstController", kThreads},
    {"AdFlow.*", kThreads},
    {"AdHouseFlow.HouseAdsActOnTheirOwnInHeadlessRuns", kThreads},
    {"AdWrappers.*", kThreads},
    {"AdScheduler.ShowBeforeAnyIdsOnlyLoadsOne", kThreads},
    {"HouseNetwork.AutomaticViewerFinishesEveryAd", kThreads},
    {"LogSinks.LinesFromSeveralThreadsArriveWhole", "needs threads (several writers at once); the web build has none"},
    {"SceneTest.PostedTasksRunOnTheFrameThread", "needs threads (a post from another thread); the web build has none"},
    {"PreferenceStoreTest.BackgroundWritesLandAndAreWaitedFor",
     "needs threads (the background writer); the web build writes at once"},
    // The screen tests that raise an ad's close or reward from another thread, as a network does.
    {"ScreensTest.WatchingTheVideoToTheEndContinuesTheRunOnce", kThreads},
    {"ScreensTest.AVideoClosedWithoutItsRewardShowsTheFailedPanel", kThreads},
    {"ScreensTest.ADueInterstitialComesFirstThenTheOfferAgain", kThreads},
    {"ScreensTest.AnInterstitialThatNeverReportsDoesNotStrandTheScreen", kThreads},
    {"ScreensTest.CompletedAfterTheCooldownShowsTheInterstitialFirst", kThreads},
    {"ScreensTest.AScreenGoneWhileItsInterstitialIsUpIgnoresTheLateClose", kThreads},
    {"TripleTest.TheSummaryShowsTheRunAndAWatchedVideoTriplesItsCoinsOnce", kThreads},
    {"TripleTest.AVideoThatClosesOrCannotShowPaysNothingAndLeavesTheOffer", kThreads},
    {"TripleTest.ARewardJustBeforeNextIsPaidBeforeTheLevelGoes", kThreads},
    {"LevelToolsTest.*", "needs threads and processes (the solver's and verifier's workers); the web build has none"},
    {"LevelToolsArgs.*", "needs stderr capture and the tools' workers, which node runs lack"},
    {"AnalyticsDelivery.ItsThreadAndTheFrameSendTheSameRequestsAndLogTheSameLines",
     "needs threads (compares the delivery worker's run with the frame's); the web build has only the frame"},
    {"HttpFaultMatrix.*", kSockets},
    {"AnalyticsConsent.OffWritesNothingAndUploadsNothingNotEvenWhatWasRecordedBefore", kSockets},
};

// Under node every process has the same pid, and the tests name their scratch folders by
// theirs: each test process gets a temporary folder of its own (TMPDIR), so test runs
// side by side, here or in another checkout on the same machine, never share one.
std::filesystem::path OwnTempDir() {
    namespace fs = std::filesystem;
    std::random_device random;
    std::error_code ec;
    for (int attempt = 0; attempt < 8; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, "tints-web-tests-%08x%08x", random(), random());
        const fs::path dir = fs::temp_directory_path(ec) / name;
        if (!ec && fs::create_directory(dir, ec) && !ec) return dir;
    }
    return {};
}

// The one test a filter names, if it names exactly one (ctest runs them one by one).
bool Matches(const std::string& name, const std::string& pattern) {
    if (!pattern.empty() && pattern.back() == '*')
        return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return name == pattern;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::string filter = GTEST_FLAG_GET(filter);
    const bool listing = GTEST_FLAG_GET(list_tests);
    if (!listing && filter.find_first_of("*?:-") == std::string::npos) {
        for (const Skip& s : kSkips) {
            if (Matches(filter, s.pattern)) {
                std::printf("[  SKIPPED ] %s: %s\n", filter.c_str(), s.reason);
                return 77;
            }
        }
    }
    if (!listing) {
        // Named once in a whole run; not in gtest's "[  SKIPPED ]" form, which ctest reads
        // as "this test was skipped" in the output of every test it runs.
        const bool wholeRun = filter == "*";
        std::string negative;
        for (const Skip& s : kSkips) {
            if (wholeRun) std::printf("skipped on the web: %s: %s\n", s.pattern, s.reason);
            negative += negative.empty() ? "" : ":";
            negative += s.pattern;
        }
        filter += (filter.find('-') == std::string::npos ? "-" : ":") + negative;
        GTEST_FLAG_SET(filter, filter);
    }
    const std::filesystem::path scratch = OwnTempDir();
    if (!scratch.empty()) setenv("TMPDIR", scratch.c_str(), 1);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    if (!scratch.empty()) std::filesystem::remove_all(scratch, ec);
    return result;
}
