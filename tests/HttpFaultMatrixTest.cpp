// The three web clients against every way a server can fail them, over the loopback only:
// the ad configuration fetch, the ad-id fetch and the analytics upload. In each cell the
// fault comes first and a good server after it; nothing may be lost (the configuration
// and the events arrive, each event once), nothing may stay stuck, and every wait is
// bounded by the clients' own time-outs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "ads/AdBuildSettings.h"
#include "ads/AdMob.h"
#include "ads/AdsConfigProvider.h"
#include "ads/AdsDisplay.h"
#include "platform/AdSdk.h"
#include "platform/Analytics.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/ScriptedAds.h"
#include "support/LoopbackServer.h"

namespace tints {
namespace {

using namespace std::chrono_literals;

constexpr long kConnectMs = 300;
constexpr long kTotalMs = 700;

struct Fault {
    const char* name;
    LoopbackReply reply;  // the answer at the faulty address
    bool refused = false;  // no server at all
    bool getFollows = false;  // a GET is redirected to the good answer
    bool postFollows = false;  // a POST too
    bool httpError = false;   // a status the configuration fetch answers with its defaults
};

// Redirects point at "/moved...", where the same server answers well.
std::vector<Fault> Faults(const std::string& movedPath) {
    const std::vector<std::pair<std::string, std::string>> moved = {{"Location", movedPath}};
    return {
        {"refused", {}, true},
        {"404", {404, "not here"}, false, false, false, true},
        {"500", {500, "broken"}, false, false, false, true},
        {"hang past the time-out", {.hang = true}},
        {"trickle past the time-out", {200, std::string(200, 'x'), {}, true, false, false, "", 20}},
        {"oversized", {200, std::string(HttpRequest::kMaxBodyBytes + 1, 'x')}},
        {"garbage", {.raw = std::string("\x01\x02 not an answer \xff\r\n\r\n", 22)}},
        {"redirect loop", {302, "", {{"Location", "/fault"}}}},
        {"301", {301, "", moved}, false, true},
        {"302", {302, "", moved}, false, true},
        {"307", {307, "", moved}, false, true, true},
    };
}

// One faulty server (or a refusing port) that answers `good` under /moved.
class FaultyServer {
public:
    FaultyServer(const Fault& fault, LoopbackReply good)
        : refusedPort_(fault.refused ? RefusingLoopbackPort() : 0),
          server_([fault, good](const LoopbackRequest& r) {
              if (r.path.rfind("/moved", 0) == 0) return good;
              return fault.reply;
          }) {}
    std::string Url(const std::string& path) const {
        if (refusedPort_) return "http://127.0.0.1:" + std::to_string(refusedPort_) + path;
        return server_.Url(path);
    }
    std::vector<LoopbackRequest> Received() const { return server_.Received(); }

private:
    int refusedPort_;
    LoopbackServer server_;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 8000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return done();
}

TEST(HttpFaultMatrix, TheAdConfigurationArrivesAfterEveryFault) {
    const std::string file = "Ads enabled\n0\nAdsTime\n12\n";
    Ads::AdsConfig parsed;
    parsed.adsEnabled = false;
    parsed.interstitialCooldown = 12;
    LoopbackServer good([&](const LoopbackRequest&) { return LoopbackReply{200, file}; });
    for (const Fault& fault : Faults("/moved/ads.txt")) {
        SCOPED_TRACE(fault.name);
        FaultyServer faulty(fault, {200, file});
        LogCapture log;
        Engine engine;
        auto* provider = GameObject::Create("Ads")->AddComponent<Ads::AdsConfigProvider>();
        provider->http = {kConnectMs, kTotalMs};
        provider->urlEncoded = Ads::AdsConfigProvider::EncodeUrl(faulty.Url("/fault"));
        std::vector<Ads::AdsConfig> got;
        provider->OnConfigReceived.Subscribe([&](const Ads::AdsConfig& c) { got.push_back(c); });
        RoutineHandle fetch = provider->StartRoutine(provider->LoadConfigFromServer());
        // The first request has gone out; every later one goes to the good server.
        provider->urlEncoded = Ads::AdsConfigProvider::EncodeUrl(good.Url("/ads.txt"));
        const bool arrived = WaitFor([&] {
            engine.Frame(1.0f);  // game time runs fast, so the retries come soon
            return !got.empty() && got.back() == parsed;
        });
        ASSERT_TRUE(arrived) << log.Text();
        EXPECT_LE(got.size(), fault.httpError ? 2u : 1u) << "the defaults at most once, before the file";
        if (fault.httpError) {
            EXPECT_EQ(got.front(), Ads::AdsConfig{});
        }
        if (!fault.refused) {
            size_t atFault = 0;
            for (const LoopbackRequest& r : faulty.Received()) atFault += r.path == "/fault";
            EXPECT_GE(atFault, 1u);
            EXPECT_LE(atFault, fault.name == std::string("redirect loop") ? 6u : 1u);
        }
        // The fetch ends after its last wait: nothing keeps asking.
        for (int i = 0; i < 40 && fetch.IsRunning(); ++i) engine.Frame(1.0f);
        EXPECT_FALSE(fetch.IsRunning());
    }
}

TEST(HttpFaultMatrix, TheAdIdFetchEndsAfterEveryFault) {
    const std::string answer = "banner:house-pub-1111111111111111/1111111111";
    const std::string idPath = "/ads/ads.qz.morvel.tints.php";
    for (const Fault& fault : Faults("/moved" + idPath)) {
        SCOPED_TRACE(fault.name);
        FaultyServer faulty(fault, {200, answer});
        LogCapture log;
        Engine engine;
        auto net = std::make_shared<AdSdk::ScriptedAds>();
        AdSdk::Install(net);
        Ads::AdsDisplay::instance.Reset();
        Ads::AdsDisplay::serverIp = faulty.Url("");
        Ads::AdsDisplay::idRequestOptions = {kConnectMs, kTotalMs};
        Ads::AdMob scheduler;
        GameObject::Create("Ads")->AddComponent<Ads::AdsDisplay>();  // the fetch starts here
        // The ids are handed over once, good or empty, whatever the server did.
        ASSERT_TRUE(WaitFor([&] {
            engine.Frame(0);
            return !net->Banners().empty();
        })) << log.Text();
        EXPECT_EQ(scheduler.BannerId, fault.getFollows ? "house-pub-1111111111111111/1111111111"
                                                       : std::string(Ads::BuiltInBannerId()));
        engine.Clear();
        AdSdk::Install(nullptr);
        Ads::AdsDisplay::instance.Reset();
        Ads::AdsDisplay::serverIp = std::string(Ads::BuiltInAdServer());
        Ads::AdsDisplay::idRequestOptions = {};
    }
}

TEST(HttpFaultMatrix, EveryAnalyticsEventIsDeliveredOnceAfterEveryFault) {
    int cell = 0;
    for (const Fault& fault : Faults("/moved")) {
        SCOPED_TRACE(fault.name);
        const auto dir = std::filesystem::temp_directory_path() /
                         ("tints-fault-" + std::to_string(::getpid()) + "-" + std::to_string(cell++));
        std::filesystem::remove_all(dir);
        FaultyServer faulty(fault, {200, "ok"});
        FileAnalyticsOptions options;
        options.dataDir = dir;
        options.retryDelaySeconds = 0.02;
        options.maxRetryDelaySeconds = 0.05;
        options.refusedDelaySeconds = 0.02;
        options.maxRefusedDelaySeconds = 0.05;
        options.connectTimeoutMs = kConnectMs;
        options.requestTimeoutMs = kTotalMs;
        LogCapture log;
        {
            // A session against the fault: the events are recorded and tried at least once.
            options.collectorUrl = faulty.Url("/fault");
            FileAnalytics sdk(options);
            for (int i = 1; i <= 3; ++i) sdk.ProgressionEvent(ProgressionStatus::Start, "v", "0000" + std::to_string(i));
            if (fault.refused) {
                std::this_thread::sleep_for(100ms);
            } else {
                ASSERT_TRUE(WaitFor([&] { return !faulty.Received().empty(); }));
                std::this_thread::sleep_for(std::chrono::milliseconds(kTotalMs + 100));  // its answer, or its time-out
            }
            if (!fault.postFollows) {
                EXPECT_EQ(sdk.DeliveredBytes(), 0u) << "nothing counts as delivered\n" << log.Text();
            }
        }
        // The next start, with a collector that works.
        std::vector<std::string> accepted;
        std::mutex mutex;
        LoopbackServer collector([&](const LoopbackRequest& r) {
            std::lock_guard<std::mutex> lock(mutex);
            std::istringstream body(r.body);
            for (std::string line; std::getline(body, line);) accepted.push_back(line);
            return LoopbackReply{200, "ok"};
        });
        {
            options.collectorUrl = collector.Url("/events");
            FileAnalytics sdk(options);
            ASSERT_TRUE(WaitFor(
                [&] { return sdk.DeliveredBytes() == std::filesystem::file_size(sdk.FilePath()); }));
        }
        // What the faulty server took as a POST under /moved came first; a GET there may not.
        std::vector<std::string> movedFirst;
        for (const LoopbackRequest& r : faulty.Received()) {
            if (r.path != "/moved") continue;
            EXPECT_EQ(r.method, "POST") << "a redirect turned the upload into a " << r.method;
            std::istringstream body(r.body);
            for (std::string line; std::getline(body, line);) movedFirst.push_back(line);
        }
        accepted.insert(accepted.begin(), movedFirst.begin(), movedFirst.end());
        std::vector<std::string> recorded;
        std::ifstream in(dir / FileAnalytics::kFileName);
        for (std::string line; std::getline(in, line);) recorded.push_back(line);
        EXPECT_EQ(recorded.size(), 3u);
        EXPECT_EQ(accepted, recorded) << "each event once, in order";
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
}  // namespace tints
