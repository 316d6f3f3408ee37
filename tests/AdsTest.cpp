// Ads: the configuration file and its fetch, the ad controller (readiness, the interstitial
// cooldown, the rewarded continue), the id fetch, the wrappers' hand-over to the frame
// loop, the interval scheduler and our house ad network.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "ads/AdBuildSettings.h"
#include "ads/AdMob.h"
#include "ads/AdSettings.h"
#include "ads/AdsConfig.h"
#include "ads/AdsConfigProvider.h"
#include "ads/AdsDisplay.h"
#include "ads/Interstitial.h"
#include "ads/Rewarded.h"
#include "platform/Engine.h"
#include "platform/AppInfo.h"
#include "platform/HouseAds.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/ScriptedAds.h"
#include "screens/UI_Objs.h"
#include "support/GameFixture.h"
#include "support/LoopbackServer.h"

namespace tints {
namespace {

using namespace std::chrono_literals;
using Ads::AdsConfig;
using Ads::AdsConfigProvider;
using Ads::AdsDisplay;

// One frame at 30 per second. Tolerances are given in it: 2.5 * kDt is about 0.083 s, room for an
// event to cross from the network's thread to the frame loop.
constexpr float kDt = 1.0f / 30.0f;

// Matches the whole text of a line, so a longer message that merely contains it is not counted.
// The log grows over a test, so tests with several cases take the count first and compare with the
// difference.
int CountLines(const LogCapture& log, std::string_view text) {
    int n = 0;
    for (const auto& line : log.Lines())
        if (line.second == text) ++n;
    return n;
}

// Counts lines, not occurrences: a line that holds the part twice still adds one.
int CountLinesContaining(const LogCapture& log, std::string_view part) {
    int n = 0;
    for (const auto& line : log.Lines())
        if (line.second.find(part) != std::string::npos) ++n;
    return n;
}

// These statics outlive a test's Engine. Without this reset before and after a test, the next one
// would start with the previous controller's instance, its pending callbacks or a loopback address
// whose server is gone.
void ResetAdStatics() {
    AdsDisplay::instance.Reset();
    AdsDisplay::closedCallback_Interst = nullptr;
    AdsDisplay::closedCallback_Vid = nullptr;
    AdsDisplay::DeleteSave = -1;
    AdsDisplay::serverIp = std::string(Ads::BuiltInAdServer());
}

// A loopback server's handler that answers requests in order from a script, then every
// later one with `rest`.
LoopbackHandler Scripted(std::vector<LoopbackReply> script, LoopbackReply rest) {
    // The counter sits behind a shared pointer because the lambda's call operator is const and
    // because copies of the handler must go on counting together.
    auto served = std::make_shared<size_t>(0);  // the server calls its handler one request at a time
    return [script = std::move(script), rest = std::move(rest), served](const LoopbackRequest&) {
        // Takes the old value, then advances. With a script of one reply, request 0 gets
        // script[0]; request 1 has n = 1, which is past the end, and gets `rest`.
        const size_t n = (*served)++;
        return n < script.size() ? script[n] : rest;
    };
}

// Runs frames that let no game time pass until `done` holds (HTTP answers arrive off the
// frame loop); false after about five seconds.
bool Settle(Engine& engine, const std::function<bool()>& done) {
    // The condition is tested before the first frame, so one that already holds costs no frame.
    // The sleep gives the server and client threads real time while game time stands still, so no
    // retry wait can run out in here.
    for (int i = 0; i < 5000; ++i) {
        if (done()) return true;
        engine.Frame(0);
        std::this_thread::sleep_for(1ms);
    }
    // Looks once more, since the last frame of the loop may have brought the answer.
    return done();
}

// ============================================================== the configuration file

struct ParseCase {
    const char* name;
    std::string text;
    std::string platform;
    bool parses;
    // Null in the rows that must be rejected; the loop calls it only where `parses` is true.
    std::function<void(AdsConfig&)> expect;  // applied to the defaults
};

TEST(AdsConfigFile, ParsesKeyAndValueLines) {
    // The byte order mark stands in a literal of its own because a hex escape runs on over hex
    // digits: written together, the A of "Ads" would become part of the last escape.
    const std::vector<ParseCase> cases = {
        {"ads off", "Ads enabled\n0", "Linux", true, [](AdsConfig& c) { c.adsEnabled = false; }},
        {"CR LF and spaces read as without them", "  Ads enabled \r\n 0 \r\nAdsTime\r\n\t12.5 \r\n", "Linux",
         true,
         [](AdsConfig& c) {
             // Blanks, tabs and the CR are trimmed from key lines and value lines alike: "  Ads
             // enabled " matches the key, and "\t12.5 " reads as 12.5.
             c.adsEnabled = false;
             c.interstitialCooldown = 12.5f;
         }},
        {"a byte order mark and lone CR line ends read as plain lines", "\xEF\xBB\xBF" "Ads enabled\r0\rAdsTime\r9\r",
         "Linux", true,
         [](AdsConfig& c) {
             // This text holds no LF at all. A reader that split at LF alone would see one long
             // line, match no key and return the defaults.
             c.adsEnabled = false;
             c.interstitialCooldown = 9;
         }},
        {"a byte order mark before CR LF lines", "\xEF\xBB\xBF" "Ads enabled\r\n0\r\n", "Linux", true,
         [](AdsConfig& c) { c.adsEnabled = false; }},
        {"a lower-case key is skipped with its value", "ads enabled\n0\n", "Linux", true, [](AdsConfig&) {}},
        {"any integer but 1 turns ads off", "Ads enabled\n2", "Linux", true,
         [](AdsConfig& c) { c.adsEnabled = false; }},
        {"a later key wins", "Ads enabled\n0\nAds enabled\n+1\nAdsTime\n10\nAdsTime\n-3", "Linux", true,
         [](AdsConfig& c) { c.interstitialCooldown = -3; }},
        {"comments, blank lines and unknown keys are skipped line by line",
         "# ads\n\nColour\nAdsTime\n30\n# end\n", "Linux", true,
         [](AdsConfig& c) { c.interstitialCooldown = 30; }},
        {"desktop reads id keys and keeps the built-in ids",
         "Banner\nAds enabled\nInterstitial\nI\nRewarded Video\nR\nBanner (iOS)\nB\nAds enabled\n0", "Linux",
         true, [](AdsConfig& c) { c.adsEnabled = false; }},
        {"Android takes its three ids", "Banner\nB\nInterstitial\nI\nRewarded Video\nR\n", "Android", true,
         [](AdsConfig& c) {
             // The same keys that the desktop row reads and drops are stored here, so the outcome
             // hangs on `platform`, not on the text.
             c.bannerId = "B";
             c.interstitialId = "I";
             c.rewardedVideoId = "R";
         }},
        {"Android consumes an iOS key's value line", "Banner (iOS)\nAds enabled\n0", "Android", true,
         [](AdsConfig&) {}},
        {"iOS takes its ids and skips Android's",
         "Banner (iOS)\nB2\nRewarded Video\nR\nRewarded Video (iOS)\nR2", "iOS", true,
         [](AdsConfig& c) {
             // The plain "Rewarded Video" key is skipped together with its value R. The text has
             // no interstitial key for iOS, so that id keeps its default.
             c.bannerId = "B2";
             c.rewardedVideoId = "R2";
         }},
        {"a key followed by another key", "Ads enabled\nAdsTime", "Linux", false, nullptr},
        {"a key on the last line", "Ads enabled\n1\nAdsTime", "Linux", false, nullptr},
        {"an empty value line", "AdsTime\n\nAds enabled\n1", "Linux", false, nullptr},
        {"a word for a whole number", "Ads enabled\nyes", "Linux", false, nullptr},
        {"a fraction for a whole number", "Ads enabled\n1.0", "Linux", false, nullptr},
        {"two numbers for one", "AdsTime\n4 5", "Linux", false, nullptr},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine, log and provider for each row: an error line or a stored configuration
        // left by one row would otherwise count for the next.
        Engine engine;
        LogCapture log;
        auto* provider = GameObject::Create("Ads")->AddComponent<AdsConfigProvider>();
        provider->platform = c.platform;
        const std::optional<AdsConfig> got = provider->ParseServerData(c.text);
        // Must be an ASSERT, because the branch below dereferences `got`. A mismatch therefore
        // ends the whole table, not just this row.
        ASSERT_EQ(got.has_value(), c.parses);
        if (c.parses) {
            // Starts from the defaults, so a row states just what it changes, and comparing whole
            // structs also catches a field that changed by mistake.
            AdsConfig expected;
            c.expect(expected);
            EXPECT_EQ(*got, expected);
            // The parser has two outputs, the returned value and the provider's stored copy; they
            // have to agree.
            EXPECT_EQ(provider->currentConfig, expected);
            EXPECT_FALSE(log.Contains(LogLevel::Error, "AdsConfig"));
        } else {
            EXPECT_TRUE(log.Contains(LogLevel::Error, "AdsConfig"));
        }
    }
}

// Three forms of address: with no configUrl the path is built from assetsDir, an address with a
// scheme is kept as it is, and a bare path becomes a file address with percent escapes.
TEST(AdsConfigFile, AddressComesFromTheSettings) {
    Ads::AdSettings settings;
    settings.assetsDir = "/opt/tints/assets";
    EXPECT_EQ(Ads::ConfigUrl(settings), "file:///opt/tints/assets/ads_config.txt");
    settings.configUrl = "https://example.org/tints/ads.txt";
    EXPECT_EQ(Ads::ConfigUrl(settings), "https://example.org/tints/ads.txt");
    // The percent sign itself has to be escaped: "a%b" becomes "a%25b". Left alone, decoding would
    // take "%b." for the start of an escape.
    settings.configUrl = "/tmp/my ads/a%b.txt";
    EXPECT_EQ(Ads::ConfigUrl(settings), "file:///tmp/my%20ads/a%25b.txt");

    // Bytes beyond ASCII cannot be part of the address.
    const std::vector<uint8_t> bytes = {'h', 't', 0xC3, 0xA9, '/'};
    EXPECT_EQ(AdsConfigProvider::DecodeUrl(bytes), "ht?\?/");
}

// ============================================================== the fetch

class ConfigFetch : public ::testing::Test {
protected:
    // Subscribes before the routine starts, so an announcement made at once is not missed. Each
    // call adds another provider that reports into the same `got`; a test that calls it repeatedly
    // stops the previous fetch first.
    void Start(const std::string& url) {
        provider = GameObject::Create("Ads")->AddComponent<AdsConfigProvider>();
        provider->urlEncoded = AdsConfigProvider::EncodeUrl(url);
        provider->OnConfigReceived.Subscribe(
            [this](const AdsConfig& c) { got.emplace_back(engine.time.time, c); });
        fetch = provider->StartRoutine(provider->LoadConfigFromServer());
    }
    // Game time in frames of 0.5 s.
    void Advance(double seconds) {
        // The cast truncates, so 0.5 is added to round: 29.5 s gives 59.5, hence 59 frames. The
        // frames run without a real pause, so an HTTP answer may still be under way afterwards;
        // tests follow with Settle where they need it.
        for (int i = 0; i < static_cast<int>(seconds * 2 + 0.5); ++i) engine.Frame(0.5f);
    }
    int NetworkErrors() const { return CountLinesContaining(log, "AdsConfig: no answer from"); }

    // Declared before the engine and so destroyed after it, which keeps the capture in place while
    // the engine shuts down.
    LogCapture log;
    Engine engine;
    AdsConfigProvider* provider = nullptr;
    std::vector<std::pair<double, AdsConfig>> got;  // game time, configuration
    RoutineHandle fetch;
};

TEST_F(ConfigFetch, HttpErrorAnnouncesDefaultsThenTheFileOnceItComes) {
    LoopbackServer server(Scripted({{404, "not here"}}, {200, "Ads enabled\r\n0\r\nAdsTime\r\n 20 \r\n"}));
    Start(server.Url("/tints/ads_config.txt"));
    // Settle passes no game time, which is why the next line can demand exactly 0.0 for the moment
    // of the first announcement.
    ASSERT_TRUE(Settle(engine, [&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].first, 0.0);
    EXPECT_EQ(got[0].second, AdsConfig{});

    Advance(29.5);
    EXPECT_EQ(server.Requests(), 1) << "no retry before 30 s";
    // Goes from 29.5 to 30.5 s and so crosses the 30 s mark, when the second request is due.
    Advance(1);
    ASSERT_TRUE(Settle(engine, [&] { return got.size() == 2; }));
    EXPECT_GE(got[1].first, 30.0);
    AdsConfig parsed;
    parsed.adsEnabled = false;
    parsed.interstitialCooldown = 20;
    EXPECT_EQ(got[1].second, parsed);
    EXPECT_EQ(server.Paths().front(), "/tints/ads_config.txt");

    // The success ends the routine after its last wait; nothing more is asked or told.
    Advance(31);
    EXPECT_FALSE(fetch.IsRunning());
    // Another 120 s would hold four retry periods, so a request count that stays at 2 shows that
    // the routine has really ended.
    Advance(120);
    EXPECT_EQ(server.Requests(), 2);
    EXPECT_EQ(got.size(), 2u);
}

// The first HTTP error announces the defaults so that the game can go on; a second one adds
// nothing, and the next announcement is the file itself.
TEST_F(ConfigFetch, LaterHttpErrorsAnnounceNothingMore) {
    LoopbackServer server(Scripted({{500, ""}, {404, ""}}, {200, "AdsTime\n7"}));
    Start(server.Url("/c.txt"));
    ASSERT_TRUE(Settle(engine, [&] { return got.size() == 1; }));
    Advance(30);
    ASSERT_TRUE(Settle(engine, [&] { return server.Requests() == 2; }));
    // The second error reaches the client some time after the server sent it, and the
    // next request is due 30 s of game time after that: let time pass in half-second
    // frames, each giving the answer a moment to arrive, until the file comes.
    for (int i = 0; i < 400 && got.size() < 2; ++i) {
        engine.Frame(0.5f);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(got.size(), 2u);
    // Two failed attempts with a wait of 30 s after each put the third request at 60 s or later.
    EXPECT_GE(got[1].first, 60.0);
    // Had the second error announced the defaults again, the loop above would have stopped after
    // two requests with the default cooldown instead of 7.
    EXPECT_EQ(server.Requests(), 3);
    EXPECT_EQ(got[1].second.interstitialCooldown, 7.0f);
}

// A connection that breaks off differs from an HTTP error: no defaults are announced. Since
// nothing is announced, the test follows the log line and the server's request count instead of
// `got`.
TEST_F(ConfigFetch, NetworkErrorsAnnounceNothingAndRetryEvery30Seconds) {
    LoopbackServer server(Scripted({}, {.status = 0, .body = "", .hangUp = true}));
    Start(server.Url("/c.txt"));
    ASSERT_TRUE(Settle(engine, [&] { return NetworkErrors() == 1; }));
    // `attempt` is the number of requests the server has already seen, so each pass checks that
    // the count holds for 29.5 s and goes up by one at 30 s.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(server.Requests(), attempt);
        Advance(29.5);
        EXPECT_EQ(server.Requests(), attempt) << "no retry before 30 s";
        Advance(0.5);
        ASSERT_TRUE(Settle(engine, [&] { return server.Requests() == attempt + 1; }));
        std::this_thread::sleep_for(20ms);  // the hang-up reaches the client
        // Lets the client take the failure without game time passing, so the next 30 s wait starts
        // here. Taken later, inside Advance, it would push the next request beyond the frames this
        // loop runs.
        engine.Frame(0);
    }
    EXPECT_EQ(NetworkErrors(), 1) << "one line for the state, not one per attempt\n" << log.Text();
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(fetch.IsRunning());
}

TEST_F(ConfigFetch, AnOversizedAnswerIsAskedForLessAndLessOften) {
    // Each answer is taken in the frame that asked, so every wait starts at a known game
    // time however slow the machine is (a refusal that reached the client late once moved
    // the next request past the frames this test gives it).
    const Ads::AdSettings before = Ads::CurrentAdSettings();
    Ads::AdSettings settings;
    settings.enabled = false;  // installs no network; the fetch is driven by hand here
    settings.settleFetches = true;
    Ads::ApplyAdSettings(settings);
    // One byte above the limit, the smallest body that has to be refused.
    LoopbackServer server(Scripted({}, {200, std::string(HttpRequest::kMaxBodyBytes + 1, 'x')}));
    Start(server.Url("/big.txt"));
    // With settleFetches the answer is taken in the frame that asked, so one frame covers both the
    // request and its refusal.
    engine.Frame(0);
    ASSERT_EQ(server.Requests(), 1);
    // The wait is doubled already after the first refusal and again after each later one. With a
    // retry time of 30 s the waits are 60, 120 and 240 s, so the requests fall due 60, 180 and 420
    // s after the first.
    double wait = 2 * AdsConfigProvider::kRetrySeconds;
    double due = engine.time.time;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        due += wait;
        // Advance takes a span, not a moment, so the current time is subtracted: this runs to one
        // second before the request is due, and the next call to half a second after it.
        Advance(due - 1 - engine.time.time);
        EXPECT_EQ(server.Requests(), attempt) << "no retry before " << wait << " s";
        Advance(due + 0.5 - engine.time.time);
        EXPECT_EQ(server.Requests(), attempt + 1);
        wait *= 2;
    }
    // Four answers were refused by now but one line is logged, as with network errors.
    EXPECT_EQ(CountLinesContaining(log, "too large"), 1) << log.Text();
    EXPECT_TRUE(got.empty());
    fetch.Stop();
    // The settings are global and would reach the next test. Applying them may install a network,
    // so the removal has to come last.
    Ads::ApplyAdSettings(before);
    AdSdk::Install(nullptr);
}

TEST_F(ConfigFetch, AReproducibleRunTakesTheAnswerInTheFrameThatAsked) {
    const Ads::AdSettings before = Ads::CurrentAdSettings();
    Ads::AdSettings settings;
    settings.enabled = false;  // installs no network; the fetch is driven by hand here
    settings.settleFetches = true;
    Ads::ApplyAdSettings(settings);
    LoopbackServer server(Scripted({}, {200, "AdsTime\n12"}));
    for (int run = 0; run < 5; ++run) {
        got.clear();
        // Taken before the fetch starts. The exact comparison below then shows that no frame went
        // by between the request and its answer, in each of the five runs.
        const double asked = engine.time.time;
        Start(server.Url("/c.txt"));
        engine.Frame(1.0f / 30);
        ASSERT_EQ(got.size(), 1u) << "run " << run;
        EXPECT_EQ(got[0].first, asked) << "answered at the moment it asked";
        EXPECT_EQ(got[0].second.interstitialCooldown, 12.0f);
        // After a success the routine still sits out its last wait. It is stopped here so that the
        // next run's provider is the only one fetching.
        fetch.Stop();
    }
    Ads::ApplyAdSettings(before);
    AdSdk::Install(nullptr);
}

TEST_F(ConfigFetch, FileThatFailsToParseAnnouncesNothingAndEndsTheFetch) {
    // The value line of "Ads enabled" is itself a key and no whole number, so parsing fails.
    // Unlike an HTTP error this is not retried: after one wait the routine ends, with a single
    // request made.
    LoopbackServer server(Scripted({}, {200, "Ads enabled\nAdsTime\n"}));
    Start(server.Url("/c.txt"));
    ASSERT_TRUE(Settle(engine, [&] { return log.Contains(LogLevel::Error, "AdsConfig"); }));
    Advance(31);
    EXPECT_FALSE(fetch.IsRunning());
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(server.Requests(), 1);
}

// The shipped file travels the same path as a served one, through a file address. Whole structs
// are compared, so changing a value in the file or a default in AdsConfig without the other fails
// here.
TEST_F(ConfigFetch, ShippedFileTurnsHouseAdsOn) {
    Ads::AdSettings settings;
    settings.assetsDir = std::string(TINTS_SOURCE_DIR) + "/assets";
    Start(Ads::ConfigUrl(settings));
    ASSERT_TRUE(Settle(engine, [&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].second, AdsConfig{});  // on, cooldown 45, the built-in house units here
    EXPECT_TRUE(AdSdk::HouseAds::IsHouseUnitId(got[0].second.bannerId));
    EXPECT_TRUE(AdSdk::HouseAds::IsHouseUnitId(got[0].second.interstitialId));
    EXPECT_TRUE(AdSdk::HouseAds::IsHouseUnitId(got[0].second.rewardedVideoId));
}

// ============================================================== the id fetch

TEST(AdIdFetch, AnswerRules) {
    struct Case {
        const char* answer;
        AdsDisplay::AdIds ids;
    };
    // Entries are split at commas. The key is the text before the first colon, and the value ends
    // at a second one, so "banner:B:extra" gives B. An unknown key is passed over, but an entry
    // without a colon stops the reading and drops what follows it.
    const std::vector<Case> cases = {
        {"banner:B,inter:I,reward:R", {"B", "I", "R"}},
        {"banner:B,inter:I", {"B", "I", ""}},
        {"reward:R,banner:B", {"B", "", "R"}},
        {"banner:B,inter", {"B", "", ""}},      // an entry without a colon ends the list
        {"banner:B,inter:I,", {"B", "I", ""}},  // so does the empty entry after a trailing comma
        {"banner:B,,reward:R", {"B", "", ""}},
        {"Banner:B, inter:I,reward :R", {"", "", ""}},  // keys are exact
        {"banner:B:extra,other:x,reward:R", {"B", "", "R"}},
        {"banner:,inter:I", {"", "I", ""}},
        {"", {"", "", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(AdsDisplay::ParseIdAnswer(c.answer), c.ids) << c.answer;

    // A static, hence the reset at the end of the test. The flag chooses between the release and
    // the debug name of the same page.
    AdsDisplay::serverIp = "https://ads.example.org/pub";
    EXPECT_EQ(AdsDisplay::IdRequestUrl(false), "https://ads.example.org/pub/ads/ads.qz.morvel.tints.php");
    EXPECT_EQ(AdsDisplay::IdRequestUrl(true),
              "https://ads.example.org/pub/ads/ads.qz.morvel.tints.debug.php");
    ResetAdStatics();
}

TEST(AdIdFetch, IdsReachTheSchedulerOrStayEmptyOnError) {
    struct Case {
        LoopbackReply reply;
        std::string banner, inter, reward;
    };
    // Two ways to end up with built-in ids. The first answer leaves out the reward entry, so that
    // one id falls back; the second has a well-formed body, but status 500 means none of it is
    // used.
    const std::vector<Case> cases = {
        {{200, "banner:house-pub-1111111111111111/1111111111,inter:house-pub-1111111111111111/2222222222"},
         "house-pub-1111111111111111/1111111111",
         "house-pub-1111111111111111/2222222222",
         std::string(Ads::BuiltInRewardedId())},
        {{500, "banner:X,inter:Y,reward:Z"},
         std::string(Ads::BuiltInBannerId()),
         std::string(Ads::BuiltInInterstitialId()),
         std::string(Ads::BuiltInRewardedId())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.status);
        LogCapture log;
        Engine engine;
        auto net = std::make_shared<AdSdk::ScriptedAds>();
        AdSdk::Install(net);
        ResetAdStatics();
        LoopbackServer server(Scripted({}, c.reply));
        // Has to come after ResetAdStatics, which puts the built-in address back, and before the
        // controller is created, because creation sends the request.
        AdsDisplay::serverIp = server.Url("/pub");
        // Made before the controller so that it is there to receive the ids when the answer comes.
        Ads::AdMob scheduler;
        GameObject::Create("Ads")->AddComponent<AdsDisplay>();  // starts the id fetch at creation
        // A banner is the visible sign that the scheduler was given ids. It serves for both rows,
        // since the scheduler goes ahead with its built-in ids after an error too.
        ASSERT_TRUE(Settle(engine, [&] { return !net->Banners().empty(); })) << "InitIDs was not called";
        EXPECT_EQ(server.Paths().front(), "/pub/ads/ads.qz.morvel.tints.php");
        EXPECT_EQ(scheduler.BannerId, c.banner);
        EXPECT_EQ(scheduler.InterstitialId, c.inter);
        EXPECT_EQ(scheduler.RewardedId, c.reward);
        // The objects go first, while the network they use is still installed; the statics are
        // reset once no controller is left to touch them.
        engine.Clear();
        AdSdk::Install(nullptr);
        ResetAdStatics();
    }
}

// ============================================================== the ad controller

// A controller on its own, with the scripted network; its configuration is handed in by
// the test (the provider's address leads nowhere).
class AdController : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAdStatics();
        AdSdk::Install(net);
        obj = GameObject::Create("Ads");
        // The object stays inactive while its components are added and the address is replaced, so
        // that it starts with its final setup and does not fetch from the default address.
        obj->SetActive(false);
        obj->AddComponent<AdsConfigProvider>()->urlEncoded =
            AdsConfigProvider::EncodeUrl("file:///nonexistent-tints-test/ads_config.txt");
        ads = obj->AddComponent<AdsDisplay>();
        obj->SetActive(true);
        engine.Frame(kDt);
    }
    void TearDown() override {
        engine.Clear();
        AdSdk::Install(nullptr);
        ResetAdStatics();
    }
    // The network initialises at once; its completion reaches the controller next frame.
    void Configure(bool enabled) {
        // Hands the configuration straight to the controller, past the provider, so these tests
        // need no server and no retry waits.
        AdsConfig config;
        config.adsEnabled = enabled;
        ads->ConfigReceived(config);
        engine.Frame(kDt);
    }
    // Not the opposite of NoneReady: with just one kind loaded both return false. The tests
    // therefore ask for the state they expect and do not negate the other.
    static bool BothReady() { return AdsDisplay::InterstitialReady() && AdsDisplay::RewardedAdReady(); }
    static bool NoneReady() { return !AdsDisplay::InterstitialReady() && !AdsDisplay::RewardedAdReady(); }

    LogCapture log;
    Engine engine;
    std::shared_ptr<AdSdk::ScriptedAds> net = std::make_shared<AdSdk::ScriptedAds>();
    GameObject* obj = nullptr;
    AdsDisplay* ads = nullptr;
};

TEST_F(AdController, ReadinessFollowsTheConfiguration) {
    EXPECT_TRUE(NoneReady());
    EXPECT_EQ(net->InitializeCalls(), 0) << "no configuration yet, no SDK";

    Configure(true);
    // Held by shared pointer so that the old banner can still be examined after the controller has
    // hidden it and made another.
    std::shared_ptr<AdSdk::ScriptedBanner> banner = net->LastBanner();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->AdUnitId(), Ads::BuiltInBannerId());
    EXPECT_EQ(banner->Position(), AdSdk::AdPosition::Bottom);
    EXPECT_TRUE(banner->Visible());
    EXPECT_TRUE(BothReady());

    // Disabled while an interstitial is on screen: the banner goes, nothing is ready, and
    // the late close still calls back (the screen is waiting) without reloading an ad.
    int closed = 0;
    AdsDisplay::ShowInterstitial([&] { ++closed; });
    std::shared_ptr<AdSdk::ScriptedInterstitial> shown = net->LastInterstitial();
    Configure(false);
    EXPECT_FALSE(banner->Visible());
    EXPECT_TRUE(NoneReady());
    // The event is raised on a foreign thread, but the join makes sure it has been raised before
    // the next frame runs. Tests here use this pattern to cross threads and still keep a fixed
    // order.
    std::thread([&] { shown->Close(); }).join();
    engine.Frame(kDt);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(NoneReady());
    // Still the first ad: with ads disabled, closing it must not load a successor, as it does
    // while they are enabled.
    EXPECT_EQ(net->Interstitials().size(), 1u);

    Configure(true);
    // Turning ads on again goes through the whole start a second time, with a new initialisation,
    // a new banner and new ads.
    EXPECT_EQ(net->InitializeCalls(), 2);
    EXPECT_NE(net->LastBanner(), banner);
    EXPECT_TRUE(net->LastBanner()->Visible());
    EXPECT_TRUE(BothReady());
}

TEST_F(AdController, InterstitialCloseFromTheNetworkThreadCallsBackOnTheFrameLoop) {
    Configure(true);
    // Below zero means the countdown has run out. It gives a value that the restart, checked after
    // the show, clearly has to replace.
    ads->AdsTimer = -3;
    int calls = 0;
    std::thread::id callbackThread;
    AdsDisplay::ShowInterstitial([&] {
        ++calls;
        callbackThread = std::this_thread::get_id();
    });
    EXPECT_EQ(ads->AdsTimer, ads->AdsCountDown) << "a show restarts the cooldown";
    std::shared_ptr<AdSdk::ScriptedInterstitial> shown = net->LastInterstitial();
    ASSERT_TRUE(shown->State().showing);

    std::thread([&] { shown->Close(); }).join();
    // Close has already returned on the other thread and still nothing was called: the event waits
    // until a frame takes it over.
    EXPECT_EQ(calls, 0) << "nothing ran on the network's thread";
    engine.Frame(kDt);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
    // An ad object is good for one show. The frame that handles the close destroys it and loads
    // another, which is why the next line expects a different object.
    EXPECT_TRUE(shown->State().destroyed);
    EXPECT_NE(net->LastInterstitial(), shown);
    EXPECT_TRUE(AdsDisplay::InterstitialReady()) << "the next one is loaded";
}

TEST_F(AdController, InterstitialThatCannotShowStillCallsBackOnce) {
    // Failed to show: the callback comes with the failure, once, even if a close follows.
    net->showFails = true;
    Configure(true);
    int calls = 0;
    AdsDisplay::ShowInterstitial([&] { ++calls; });
    // Takes the first ad and not the last, because handling the failure may put a new one at the
    // end of the list.
    std::shared_ptr<AdSdk::ScriptedInterstitial> failed = net->Interstitials().front();
    engine.Frame(kDt);
    EXPECT_EQ(calls, 1);
    // The network may still report a close for the ad that failed. The callback was used up by the
    // failure, so the count must stay at 1.
    std::thread([&] { failed->Close(); }).join();
    engine.Frame(kDt);
    EXPECT_EQ(calls, 1);

    // Not loaded: nothing goes on screen, so the callback runs at once.
    net->loadsWait = true;
    // Replaces the ad with one whose load stays pending, since loadsWait is set. There is thus an
    // ad object, but none that is ready.
    ads->Init_Interstitial();
    ASSERT_FALSE(AdsDisplay::InterstitialReady());
    AdsDisplay::ShowInterstitial([&] { ++calls; });
    // No frame has run since the call, so the second callback came from inside ShowInterstitial
    // itself.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(net->LastInterstitial()->State().showCalls, 0);
}

// When no video can be loaded the player is let through: the callback runs inside ShowRewarded,
// yet rewardCall stays 0. The stand-alone wrapper differs here, as it reports false to its
// callback.
TEST_F(AdController, NoVideoReadyContinuesAtOnce) {
    net->fill = false;
    Configure(true);
    ASSERT_FALSE(AdsDisplay::RewardedAdReady());
    int calls = 0;
    AdsDisplay::ShowRewarded([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(net->LastRewarded()->State().showCalls, 0);
    EXPECT_EQ(ads->rewardCall, 0) << "no reward was granted";
}

TEST_F(AdController, ReloadedSceneKeepsTheFirstController) {
    ads->AdsTimer = 12;
    // The scene holds its own controller, as a reloaded game scene would. Its timer starts at 45,
    // so a copy that took over would show in the checks below.
    engine.RegisterScene("Game", [](Engine&) {
        GameObject* copy = GameObject::Create("AdsCopy");
        copy->AddComponent<AdsConfigProvider>();
        copy->AddComponent<AdsDisplay>()->AdsTimer = 45;
    });
    ASSERT_TRUE(engine.LoadScene("Game"));
    engine.Frame(kDt);  // the reload: the copy is created and asks to go
    engine.Frame(kDt);
    EXPECT_EQ(AdsDisplay::instance.Get(), ads);
    EXPECT_FALSE(obj->IsDestroyed());
    EXPECT_EQ(engine.Find("AdsCopy"), nullptr);
    // No configuration was handed in, and the timer is expected to stand still: two frames would
    // take off about 0.067 s, far more than the tolerance allows.
    EXPECT_NEAR(ads->AdsTimer, 12, 1e-6);
}

// The controller in the game: the fixture scene with its screen template and game manager,
// plus the controller on its own object, with the scripted network.
class AdFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAdStatics();
        AdSdk::Install(net);
        f.Build();
        GameObject* obj = GameObject::Create("Ads");
        obj->SetActive(false);
        obj->AddComponent<AdsConfigProvider>()->urlEncoded =
            AdsConfigProvider::EncodeUrl("file:///nonexistent-tints-test/ads_config.txt");
        ads = obj->AddComponent<AdsDisplay>();
        obj->SetActive(true);
        // The default configuration has ads on with a cooldown of 45 s, the number the times in
        // these tests are built around.
        ads->ConfigReceived(AdsConfig{});
        f.RunFrames(2);
    }
    void TearDown() override {
        f.engine.Clear();
        AdSdk::Install(nullptr);
        ResetAdStatics();
    }
    // The small margin absorbs rounding in the summed frame times; without it a sum just short of
    // the target would run one frame too many.
    void RunUntil(double gameTime) {
        while (f.engine.time.time + 1e-9 < gameTime) f.Step();
    }
    // Adds up over all ads made so far, because a shown ad is replaced by a new object whose own
    // count starts at 0.
    int TotalInterstitialShows() const {
        int n = 0;
        for (const auto& ad : net->Interstitials()) n += ad->State().showCalls;
        return n;
    }
    // A run-ending hit; 1.5 s later the screen decides (interstitial, offer or failed).
    void FailAndWaitForTheOffer() {
        // The value 2 is the failed end, whereas the cooldown test sets 1 for a level end. The 1.7
        // s after it leave 0.2 s, about six frames, beyond the moment of the decision.
        f.gm().GameOver = 2;
        f.RunSeconds(1.7f);
    }
    // The player presses the offer's watch control.
    std::shared_ptr<AdSdk::ScriptedRewarded> Watch() {
        UI_Objs* screen = UI_Objs::instance.Get();
        EXPECT_TRUE(screen);
        // Guarded by hand because EXPECT_TRUE does not stop the function, and an ASSERT cannot be
        // used in one that returns a value.
        if (screen) screen->VidShow();
        std::shared_ptr<AdSdk::ScriptedRewarded> video = net->LastRewarded();
        EXPECT_TRUE(video->State().showing);
        return video;
    }
    // The ad must be on screen already. A failed ASSERT leaves just this helper, not the test that
    // called it.
    void CloseInterstitialFromTheNetwork() {
        std::shared_ptr<AdSdk::ScriptedInterstitial> shown = net->LastInterstitial();
        ASSERT_TRUE(shown->State().showing);
        std::thread([&] { shown->Close(); }).join();
    }
    // Plays one whole continue: fail, watch, earn the reward, close. Both events are raised before
    // the next frame, and the half second lets the screen act on them. It leaves rewardCount one
    // higher, which changes how the next offer comes.
    void Continue() {
        FailAndWaitForTheOffer();
        std::shared_ptr<AdSdk::ScriptedRewarded> video = Watch();
        std::thread([&] {
            video->EarnReward();
            video->Close();
        }).join();
        f.RunSeconds(0.5f);
    }

    std::shared_ptr<AdSdk::ScriptedAds> net = std::make_shared<AdSdk::ScriptedAds>();
    testing::GameFixture f;
    AdsDisplay* ads = nullptr;
};

TEST_F(AdFlow, InterstitialCooldownSpacesLevelEnds) {
    ASSERT_TRUE(AdsDisplay::InterstitialReady());
    // At 40 s the 45 s countdown still has 5 s to go, so this level end shows no ad; the one at 46
    // s does.
    RunUntil(40);
    f.gm().GameOver = 1;
    f.RunFrames(2);
    EXPECT_EQ(TotalInterstitialShows(), 0) << "40 s: the countdown has not run out";

    RunUntil(46);
    f.gm().GameOver = 1;
    f.RunFrames(1);
    EXPECT_EQ(TotalInterstitialShows(), 1) << "46 s: past the countdown";
    CloseInterstitialFromTheNetwork();
    f.RunSeconds(0.5f);
    EXPECT_TRUE(AdsDisplay::InterstitialReady());

    // Counted from the show at 46 s, not from the start, which tells a countdown restarted by the
    // show from one that runs on a fixed beat.
    RunUntil(46 + 40);
    f.gm().GameOver = 1;
    f.RunFrames(2);
    EXPECT_EQ(TotalInterstitialShows(), 1) << "40 s after the last show";

    // With a countdown of 45 s this is 92 s, one second after the ad becomes due again.
    RunUntil(46 + ads->AdsCountDown + 1);
    f.gm().GameOver = 1;
    f.RunFrames(1);
    EXPECT_EQ(TotalInterstitialShows(), 2) << "another full countdown later";
}

TEST_F(AdFlow, RewardThenCloseContinuesOnce) {
    FailAndWaitForTheOffer();
    std::shared_ptr<AdSdk::ScriptedRewarded> video = Watch();
    std::thread([&] {
        video->EarnReward();
        video->Close();
    }).join();
    f.RunSeconds(1);
    EXPECT_EQ(CountLines(f.log, "LvlContinue"), 1);
    // The one reset dates from the start of the level. A second would mean that the failed screen
    // had restarted it in spite of the reward.
    EXPECT_EQ(CountLines(f.log, "LvlRes"), 1) << "only the first reset: no failed screen";
    EXPECT_EQ(ads->rewardCall, 1);
    EXPECT_EQ(ads->rewardCount, 1);
    // The watched video and its replacement; a third would mean that reward and close had each
    // loaded one.
    EXPECT_EQ(net->Rewardeds().size(), 2u);
    EXPECT_TRUE(AdsDisplay::RewardedAdReady());
}

TEST_F(AdFlow, ARewardThatArrivesJustAfterTheCloseStillContinues) {
    struct Case {
        float lateBy;   // game time between the close and the reward
        bool continues;
    };
    // Three points around the grace period: a reward at once, one halfway through, and one 0.2 s
    // too late. The first two continue the run; the last finds the failed screen already chosen.
    for (const Case c : {Case{0, true}, Case{AdsDisplay::kLateRewardGraceSeconds * 0.5f, true},
                         Case{AdsDisplay::kLateRewardGraceSeconds + 0.2f, false}}) {
        SCOPED_TRACE(c.lateBy);
        FailAndWaitForTheOffer();
        // Counts are taken anew for each case, as the log is shared by all three.
        const int resets = CountLines(f.log, "LvlRes");
        const int continues = CountLines(f.log, "LvlContinue");
        std::shared_ptr<AdSdk::ScriptedRewarded> video = Watch();
        // The network's thread: the close first, the reward after it.
        std::thread([&] { video->Close(); }).join();
        f.RunSeconds(c.lateBy);
        std::thread([&] { video->EarnReward(); }).join();
        // Long enough for the failed screen to restart the level. The cases that continue wait
        // just as long, which shows that no restart follows a continue.
        f.RunSeconds(f.gm().FailedEnd_Duration + 0.5f);
        EXPECT_EQ(CountLines(f.log, "LvlContinue"), continues + (c.continues ? 1 : 0));
        EXPECT_EQ(CountLines(f.log, "LvlRes"), resets + (c.continues ? 0 : 1)) << "the failed screen restarts";
        EXPECT_TRUE(AdsDisplay::RewardedAdReady()) << "a new video is loaded";
        // Back to a fresh level for the next case.
        f.gm().LvlReset();
        // A used continue may put an interstitial before the next offer, as the following test
        // relies on, so both counters go back to zero between cases.
        ads->rewardCount = 0;
        ads->rewardCall = 0;
        f.RunFrames(2);
    }
}

TEST_F(AdFlow, CloseWithoutRewardShowsTheFailedScreenAndLoadsANewVideo) {
    struct Case {
        const char* name;
        bool continueUsedFirst;  // then the offer comes again after an interstitial
    };
    for (const Case& c : {Case{"first offer of the level", false}, Case{"offer after a continue", true}}) {
        SCOPED_TRACE(c.name);
        if (c.continueUsedFirst) {
            Continue();
            ASSERT_EQ(ads->rewardCount, 1);
            // Marks the cooldown as over. After a used continue the failed run then shows an
            // interstitial first, and closing it brings up the offer.
            ads->AdsTimer = -1;
            FailAndWaitForTheOffer();
            CloseInterstitialFromTheNetwork();
            f.RunSeconds(0.3f);
        } else {
            FailAndWaitForTheOffer();
        }
        const int resets = CountLines(f.log, "LvlRes");
        const int continues = CountLines(f.log, "LvlContinue");
        const size_t videos = net->Rewardeds().size();
        std::shared_ptr<AdSdk::ScriptedRewarded> video = Watch();
        std::thread([&] { video->Close(); }).join();
        f.RunSeconds(0.3f);
        // Exactly one more: a video closed without a reward is spent too and has to be replaced.
        EXPECT_EQ(net->Rewardeds().size(), videos + 1);
        EXPECT_TRUE(AdsDisplay::RewardedAdReady()) << "a new video is loaded";
        // The failed screen restarts the level FailedEnd_Duration after it shows.
        f.RunSeconds(f.gm().FailedEnd_Duration + 0.2f);
        EXPECT_EQ(CountLines(f.log, "LvlRes"), resets + 1);
        EXPECT_EQ(CountLines(f.log, "LvlContinue"), continues);
    }
}

TEST(AdHouseFlow, HouseAdsActOnTheirOwnInHeadlessRuns) {
    LogCapture log;
    Engine engine;
    ResetAdStatics();
    AdSdk::Install(std::make_shared<AdSdk::HouseAds>(AdSdk::HouseAds::Viewer::Automatic));
    GameObject* obj = GameObject::Create("Ads");
    obj->SetActive(false);
    obj->AddComponent<AdsConfigProvider>()->urlEncoded =
        AdsConfigProvider::EncodeUrl("file:///nonexistent-tints-test/ads_config.txt");
    AdsDisplay* ads = obj->AddComponent<AdsDisplay>();
    obj->SetActive(true);
    ads->ConfigReceived(AdsConfig{});
    auto runUntil = [&](double t) {
        while (engine.time.time + 1e-9 < t) engine.Frame(kDt);
    };
    runUntil(1);
    ASSERT_TRUE(AdsDisplay::InterstitialReady());
    ASSERT_TRUE(AdsDisplay::RewardedAdReady());

    // The value -1 stands for "not called". If a callback failed to come, the differences below
    // would be negative and miss their expected lengths.
    double rewardedAt = -1, closedAt = -1;
    std::thread::id rewardThread;
    AdsDisplay::ShowRewarded([&] {
        rewardedAt = engine.time.time;
        rewardThread = std::this_thread::get_id();
    });
    const double shownAt = engine.time.time;
    runUntil(shownAt + AdSdk::HouseAds::kRewardedLength + 0.2);
    // The callback comes after the full length of the video, plus the few frames it takes to pass
    // from the network's thread to the frame loop.
    EXPECT_NEAR(rewardedAt - shownAt, AdSdk::HouseAds::kRewardedLength, 2.5 * kDt) << "watched to the end";
    EXPECT_EQ(rewardThread, std::this_thread::get_id());
    EXPECT_EQ(ads->rewardCall, 1);

    runUntil(engine.time.time + 1);
    ASSERT_TRUE(AdsDisplay::InterstitialReady());
    AdsDisplay::ShowInterstitial([&] { closedAt = engine.time.time; });
    const double interstitialAt = engine.time.time;
    runUntil(interstitialAt + AdSdk::HouseAds::kInterstitialCloseDelay + 0.2);
    EXPECT_NEAR(closedAt - interstitialAt, AdSdk::HouseAds::kInterstitialCloseDelay, 2.5 * kDt)
        << "closed as soon as it may be";
    engine.Clear();
    AdSdk::Install(nullptr);
    ResetAdStatics();
}

// ============================================================== the stand-alone wrappers

class AdWrappers : public ::testing::Test {
protected:
    void SetUp() override { AdSdk::Install(net); }
    void TearDown() override {
        engine.Clear();
        AdSdk::Install(nullptr);
    }
    LogCapture log;
    Engine engine;
    std::shared_ptr<AdSdk::ScriptedAds> net = std::make_shared<AdSdk::ScriptedAds>();
};

TEST_F(AdWrappers, InterstitialHandsItsCloseToTheFrameUpdateUnderTheLock) {
    auto* wrapper = GameObject::Create("Interstitial")->AddComponent<Ads::Interstitial>();
    // The cooldown is 10 s and runs from this call. The wrapper is therefore not ready at first,
    // even if its ad has loaded.
    wrapper->Initialize(10, std::string(Ads::BuiltInInterstitialId()));
    EXPECT_FALSE(wrapper->Ready()) << "the cooldown counts from the start";
    int early = 0;
    wrapper->Show([&] { ++early; });
    EXPECT_EQ(early, 1) << "not ready: the callback runs at once";
    while (engine.time.time < 10.5) engine.Frame(0.5f);
    ASSERT_TRUE(wrapper->Ready());

    int calls = 0;
    std::thread::id callbackThread;
    std::atomic<bool> lateCloseDone{false};
    // Declared outside the callback because it can be joined only after the frame. Joining inside
    // would deadlock: Close waits for the lock that the frame update holds while it runs the
    // callback.
    std::thread lateClose;
    std::shared_ptr<AdSdk::ScriptedInterstitial> shown = net->LastInterstitial();
    wrapper->Show([&] {
        ++calls;
        callbackThread = std::this_thread::get_id();
        // An event raised now waits for the lock the frame update holds.
        lateClose = std::thread([&] {
            shown->Close();
            lateCloseDone = true;
        });
        // Gives the other thread time to reach the lock. If the lock were free, Close would finish
        // within these 50 ms and the flag would be set.
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(lateCloseDone) << "the frame update must hold the lock while it runs the callback";
    });
    EXPECT_FALSE(wrapper->Ready()) << "a show restarts the cooldown";
    std::thread([&] { shown->Close(); }).join();
    EXPECT_EQ(calls, 0);
    engine.Frame(kDt);
    // The frame has returned and let go of the lock, so the waiting Close can finish now.
    lateClose.join();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
    EXPECT_EQ(net->Interstitials().size(), 2u) << "the next one is loading";

    // The late close is consumed by the next frame update with no callback left: a reload.
    engine.Frame(kDt);
    EXPECT_EQ(calls, 1);
    // Each consumed close loads one ad: the first made the second, this late one makes the third.
    // The further frame below finds no event and must not add a fourth.
    EXPECT_EQ(net->Interstitials().size(), 3u);
    engine.Frame(kDt);
    EXPECT_EQ(net->Interstitials().size(), 3u);
}

TEST_F(AdWrappers, RewardedResultIsDecidedByEventsBeforeTheFrameUpdate) {
    struct Case {
        const char* name;
        std::vector<const char*> events;  // each raised on its own thread
        bool rewarded;
    };
    // The order of reward and close is irrelevant as long as both come before the frame update,
    // which looks at what has gathered by then. A close alone and a failed show both give false.
    const std::vector<Case> cases = {
        {"reward, then close", {"reward", "close"}, true},
        {"close, then a reward before the frame", {"close", "reward"}, true},
        {"close alone", {"close"}, false},
        {"failed to show", {"fail"}, false},
    };
    auto* wrapper = GameObject::Create("Rewarded")->AddComponent<Ads::Rewarded>();
    wrapper->Initialize("");
    EXPECT_EQ(wrapper->rewardedId, Ads::BuiltInRewardedFallbackId());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One wrapper serves all rows, so each row depends on the video that was loaded at the end
        // of the row before.
        ASSERT_TRUE(wrapper->Ready());
        std::vector<bool> results;
        std::shared_ptr<AdSdk::ScriptedRewarded> video = net->LastRewarded();
        wrapper->Show([&](bool rewarded) { results.push_back(rewarded); });
        for (const char* e : c.events) {
            std::thread([&] {
                // Turned into a string to compare the text; comparing the two character pointers
                // would compare addresses.
                if (std::string(e) == "reward")
                    video->EarnReward();
                else if (std::string(e) == "close")
                    video->Close();
                else
                    video->FailToShow();
            }).join();
        }
        // The events are in but no frame has run, so no result may have been given yet.
        EXPECT_TRUE(results.empty());
        engine.Frame(kDt);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], c.rewarded);
        EXPECT_NE(net->LastRewarded(), video) << "the next video is loading";
    }

    std::vector<bool> results;
    net->fill = false;
    // Replaces the loaded video with one that cannot load, as fill is off. The result must then
    // come from inside Show, without a frame.
    wrapper->LoadAd();
    wrapper->Show([&](bool rewarded) { results.push_back(rewarded); });
    EXPECT_EQ(results, std::vector<bool>{false}) << "not loaded: at once, without reward";
}

// ============================================================== the interval scheduler

class AdScheduler : public ::testing::Test {
protected:
    void SetUp() override { AdSdk::Install(net); }
    void TearDown() override {
        engine.Clear();
        AdSdk::Install(nullptr);
    }
    void Advance(double seconds) {
        const double end = engine.time.time + seconds;
        while (engine.time.time + 1e-9 < end) engine.Frame(0.5f);
    }
    int TotalShows() const {
        int n = 0;
        // Asks the ads themselves, which gives a check on the scheduler's own count that does not
        // depend on it.
        for (const auto& ad : net->Interstitials()) n += ad->State().showCalls;
        return n;
    }
    Engine engine;
    std::shared_ptr<AdSdk::ScriptedAds> net = std::make_shared<AdSdk::ScriptedAds>();
};

TEST_F(AdScheduler, ShowsEveryGameOverButNeverTwiceWithin45Seconds) {
    Ads::AdMob mob;
    EXPECT_EQ(Ads::AdMob::Instance, &mob);
    // Empty strings select the built-in ids, so only the interstitial's is replaced here.
    mob.InitIDs("", "house-pub-1111111111111111/2222222222", "");
    EXPECT_EQ(mob.BannerId, Ads::BuiltInBannerId());
    EXPECT_EQ(mob.interstitial->AdUnitId(), "house-pub-1111111111111111/2222222222");
    EXPECT_EQ(net->LastBanner()->Position(), AdSdk::AdPosition::Top);
    EXPECT_TRUE(mob.rewarded->IsLoaded());

    // The first show needs no waiting time from the start, so 10 s is enough. The later calls come
    // at 40 s and 56 s, which is 30 s and 46 s after that show.
    Advance(10);
    mob.OnGameOver();
    EXPECT_EQ(mob.CountOfInterstitialShown(), 1);
    Advance(30);
    mob.OnGameOver();
    EXPECT_EQ(mob.CountOfInterstitialShown(), 1) << "30 s after the last show";
    Advance(16);
    mob.OnGameOver();
    EXPECT_EQ(mob.CountOfInterstitialShown(), 2) << "46 s after it";
    EXPECT_EQ(TotalShows(), 2);
}

TEST_F(AdScheduler, RandomIntervalIsRedrawnAfterEveryDecision) {
    Ads::AdMob mob;
    // Zero turns the fixed interval off, and the bounds set below apply instead.
    mob.showInterstitialsEveryFixed = 0;
    mob.showInterstitialsEveryMin = 2;
    mob.showInterstitialsEveryMax = 5;
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) {
        const int before = mob.nextInterval;
        mob.OnGameOver();
        // A count of zero means that this call reached the interval and made its decision, after
        // which a new one is drawn. The upper bound is excluded, so bounds of 2 and 5 give 2, 3 or
        // 4.
        if (mob.restartsSinceLastShow == 0) {
            EXPECT_GE(mob.nextInterval, 2);
            EXPECT_LE(mob.nextInterval, 4);
            seen.insert(mob.nextInterval);
        } else {
            EXPECT_EQ(mob.nextInterval, before);
            EXPECT_LT(mob.restartsSinceLastShow, before);
        }
    }
    // Intervals of at most 4 make for roughly 75 draws or more in 300 calls. With even draws it is
    // then very unlikely that one of the three values is missing.
    EXPECT_EQ(seen, (std::set<int>{2, 3, 4}));

    mob.showInterstitialsEveryMin = mob.showInterstitialsEveryMax = 3;
    // One short of the interval left over from the loop, so the next call is sure to reach its
    // decision and draw from the new bounds.
    mob.restartsSinceLastShow = mob.nextInterval - 1;
    mob.OnGameOver();
    EXPECT_EQ(mob.nextInterval, 3) << "equal bounds give the lower one";
}

TEST_F(AdScheduler, ShowBeforeAnyIdsOnlyLoadsOne) {
    Ads::AdMob mob;
    // No InitIDs has run, so there is no ad to show. The call makes one with the built-in id and
    // starts its load, and the count of shows stays 0.
    mob.ShowInterstitial();
    EXPECT_EQ(mob.CountOfInterstitialShown(), 0);
    ASSERT_EQ(net->Interstitials().size(), 1u);
    EXPECT_EQ(net->LastInterstitial()->State().loadCalls, 1);
    EXPECT_EQ(net->LastInterstitial()->AdUnitId(), Ads::BuiltInInterstitialId());
    mob.RemoveBanner();  // no banner yet: nothing to do
    EXPECT_EQ(mob.bannerView, nullptr);
}

// ============================================================== the house ad network

using AdSdk::HouseAds;
using AdSdk::HouseOverlay;

// What a house ad raised, when (by the test's clock) and on which thread.
struct EventLog {
    // Runs on the network's thread while the test reads and sets the clock on its own. The lock
    // keeps the two vectors in step, so that event i was raised on thread i; the clock is atomic
    // because it is read here and written in Run.
    void Add(std::string what) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::move(what) + "@" + Num(now.load()));
        threads.push_back(std::this_thread::get_id());
    }
    // Returns a copy made under the lock, so the caller can compare it at leisure while more
    // events arrive.
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    std::atomic<double> now{0};
};

// The house network accepts this form: loads with it succeed, while the unit with a foreign prefix
// fails to load in a later test.
constexpr const char* kUnit = "house-pub-4815162342000001/1000000009";

class HouseNetwork : public ::testing::Test {
protected:
    // Frames of 0.25 s: sums stay exact, so the times below are exact.
    void Run(HouseAds& house, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 4 + 0.5); ++i) {
            // The clock moves before the tick, so an event raised during a tick carries the time
            // at its end: the first tick's events are stamped 0.25.
            log.now = log.now + 0.25;
            house.Tick(0.25f);
        }
    }
    template <class Ad>
    void Watch(Ad& ad, const char* name) {
        // The handlers keep `name` as a bare pointer, which holds because the callers pass string
        // literals. They also refer to the fixture's log.
        ad.OnLoaded.Subscribe([this, name] { log.Add(std::string(name) + " loaded"); });
        ad.OnFailedToLoad.Subscribe(
            [this, name](const std::string&) { log.Add(std::string(name) + " load failed"); });
        // Decided at compile time because a banner has no close or show events; an ordinary `if`
        // would not compile for it.
        if constexpr (!std::is_same_v<Ad, AdSdk::BannerView>) {
            ad.OnClosed.Subscribe([this, name] { log.Add(std::string(name) + " closed"); });
            ad.OnFailedToShow.Subscribe(
                [this, name](const std::string&) { log.Add(std::string(name) + " failed to show"); });
        }
        if constexpr (std::is_same_v<Ad, AdSdk::RewardedAd>)
            ad.OnRewardEarned.Subscribe(
                [this, name](const AdSdk::Reward&) { log.Add(std::string(name) + " reward"); });
    }
    EventLog log;
};

TEST_F(HouseNetwork, AutomaticViewerFinishesEveryAd) {
    HouseAds house(HouseAds::Viewer::Automatic);
    bool initialized = false;
    house.Initialize([&] { initialized = true; });
    auto inter = house.CreateInterstitial(kUnit);
    auto video = house.CreateRewarded(kUnit);
    Watch(*inter, "inter");
    Watch(*video, "video");
    inter->LoadAd({});
    video->LoadAd({});
    Run(house, 1);
    EXPECT_TRUE(initialized);
    ASSERT_TRUE(inter->IsLoaded());
    inter->Show();
    Run(house, 3);
    video->Show();
    Run(house, 6);
    // Loads take 0.5 s. The interstitial shown at 1 closes at 3, and the video shown at 4 gives
    // its reward and closes at 9, so they last 2 and 5 s. Reward and close fall in the same tick,
    // the reward first.
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"inter loaded@0.5", "video loaded@0.5",
                                                      "inter closed@3", "video reward@9", "video closed@9"}));
    for (std::thread::id t : log.threads)
        EXPECT_NE(t, std::this_thread::get_id()) << "raised on the network's thread";
    EXPECT_FALSE(inter->IsLoaded()) << "an ad shows once";
}

TEST_F(HouseNetwork, PersonClosesWhenAllowed) {
    HouseAds house(HouseAds::Viewer::Person);
    auto inter = house.CreateInterstitial(kUnit);
    auto early = house.CreateRewarded(kUnit);
    auto full = house.CreateRewarded(kUnit);
    Watch(*inter, "inter");
    Watch(*early, "early");
    Watch(*full, "full");
    inter->LoadAd({});
    early->LoadAd({});
    full->LoadAd({});
    Run(house, 0.5);

    HouseOverlay overlay;
    inter->Show();
    Run(house, 1);
    house.Overlay(overlay);
    EXPECT_EQ(overlay.kind, HouseOverlay::Kind::Interstitial);
    // One second of the two has gone by: 1 s is left, progress is 0.5, and closing is still
    // refused.
    EXPECT_FLOAT_EQ(overlay.countdown, 1);
    EXPECT_FLOAT_EQ(overlay.progress, 0.5f);
    EXPECT_FALSE(overlay.closeAllowed);
    EXPECT_FALSE(house.PressClose()) << "not closable yet";
    Run(house, 3);
    EXPECT_EQ(log.Events().size(), 3u) << "a person's interstitial waits to be closed";
    EXPECT_TRUE(house.PressClose());
    // A press is not an event yet; the close is raised by the next tick. The press comes at 4.5,
    // the close at 4.75.
    Run(house, 0.25);  // at 4.75

    early->Show();
    // After 2 of its 5 s the video may be closed, but the log must then show no reward for it.
    Run(house, 2);
    EXPECT_TRUE(house.PressClose()) << "a video can be closed early";
    Run(house, 0.25);  // at 7

    full->Show();
    // Shown at 7, the reward comes at 12. A person's video stays on screen after that, so the
    // close is logged at 13.25, one tick after the press at 13.
    Run(house, 6);
    house.Overlay(overlay);
    EXPECT_TRUE(overlay.rewardEarned);
    EXPECT_TRUE(house.FullScreenShowing()) << "the reward is in, the person closes";
    EXPECT_TRUE(house.PressClose());
    Run(house, 0.25);  // at 13.25
    EXPECT_EQ(log.Events(),
              (std::vector<std::string>{"inter loaded@0.5", "early loaded@0.5", "full loaded@0.5",
                                        "inter closed@4.75", "early closed@7", "full reward@12",
                                        "full closed@13.25"}));
    house.Overlay(overlay);
    EXPECT_EQ(overlay.kind, HouseOverlay::Kind::None);
}

// The house network runs inside one of the house's games: its ads show the others,
// each load the next one, never the game that shows them.
TEST_F(HouseNetwork, CreativesAdvertiseOtherGamesOfTheHouseInTurn) {
    const std::string self(ProductName());
    const std::vector<AdSdk::HouseCreative>& games = AdSdk::HouseCreatives();
    // With a single game, two loads in a row would have to show the same one, and the last check
    // of this test could not hold.
    ASSERT_GE(games.size(), 2u);
    std::set<std::string> names;
    for (const AdSdk::HouseCreative& g : games) {
        // The running game's name must not occur anywhere in the name or the tagline, so a longer
        // title that contains it fails as well.
        EXPECT_EQ(std::string(g.name).find(self), std::string::npos) << g.name;
        EXPECT_EQ(std::string(g.tagline).find(self), std::string::npos) << g.tagline;
        EXPECT_NE(g.primary, g.accent) << g.name;
        names.insert(g.name);
    }
    EXPECT_EQ(names.size(), games.size()) << "each game once";

    HouseAds house(HouseAds::Viewer::Person);
    auto banner = house.CreateBanner(kUnit, AdSdk::AdSize::Banner(), AdSdk::AdPosition::Bottom);
    auto card = house.CreateInterstitial(kUnit);
    banner->LoadAd({});
    card->LoadAd({});
    Run(house, 0.5);
    card->Show();
    Run(house, 0.25);
    HouseOverlay overlay;
    house.Overlay(overlay);
    ASSERT_TRUE(overlay.bannerBottom.visible);
    ASSERT_NE(overlay.bannerBottom.creative, nullptr);
    ASSERT_NE(overlay.creative, nullptr);
    // The banner loads first and the card second, so they take neighbouring entries of the list.
    // The pointers are compared, which asks for different entries and not just different text.
    EXPECT_NE(overlay.creative, overlay.bannerBottom.creative) << "the next load, the next game";
    EXPECT_STREQ(overlay.headline, overlay.creative->tagline);
}

TEST_F(HouseNetwork, FailuresAndTheBannerStrip) {
    HouseAds house(HouseAds::Viewer::Automatic);
    auto foreign = house.CreateInterstitial("acme-pub-1234567890123456/1234567890");
    auto unloaded = house.CreateRewarded(kUnit);
    auto first = house.CreateInterstitial(kUnit);
    auto second = house.CreateInterstitial(kUnit);
    auto banner = house.CreateBanner(kUnit, AdSdk::AdSize::Banner(), AdSdk::AdPosition::Bottom);
    Watch(*foreign, "foreign");
    Watch(*unloaded, "unloaded");
    Watch(*second, "second");
    foreign->LoadAd({});
    // Shown without a load, which is reported as a failure to show on the next tick and not as a
    // failed load.
    unloaded->Show();
    first->LoadAd({});
    second->LoadAd({});
    banner->LoadAd({});
    Run(house, 0.5);
    first->Show();
    // The second ad is loaded, but the first already holds the screen, so it fails at 0.75. The
    // first is not watched, which is why the expected list has nothing about it.
    second->Show();
    HouseOverlay overlay;
    house.Overlay(overlay);
    EXPECT_TRUE(overlay.bannerBottom.visible);
    EXPECT_EQ(overlay.bannerBottom.unitId, kUnit);
    EXPECT_FALSE(overlay.bannerTop.visible);
    banner->Hide();
    Run(house, 0.25);
    // The overlay is a copy filled on request, so it has to be fetched again to see that the
    // banner is hidden.
    house.Overlay(overlay);
    EXPECT_FALSE(overlay.bannerBottom.visible);
    EXPECT_EQ(log.Events(),
              (std::vector<std::string>{"foreign load failed@0.25", "unloaded failed to show@0.25",
                                        "second loaded@0.5", "second failed to show@0.75"}));
    // Two near misses: a first number of 15 digits where the accepted unit has 16, and a dash in
    // place of the slash.
    EXPECT_FALSE(HouseAds::IsHouseUnitId("house-pub-481516234200000/1000000001"));
    EXPECT_FALSE(HouseAds::IsHouseUnitId("house-pub-4815162342000001-1000000001"));
    EXPECT_TRUE(HouseAds::IsHouseUnitId(Ads::BuiltInRewardedFallbackId()));
}

}  // namespace
}  // namespace tints
