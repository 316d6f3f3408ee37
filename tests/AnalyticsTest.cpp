// Level analytics: the tracker's event texts, its once-per-process life, the file sink
// and delivery to a collector (a loopback test server only).
#include "platform/Analytics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analytics/AnalyticsTracker.h"
#include "platform/AppInfo.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "privacy/Consent.h"
#include "support/FakeHttp.h"
#include "support/LoopbackServer.h"

using namespace tints;
using namespace std::chrono_literals;


namespace {

using FakeHttp = tints::testing::FakeHttp;

// Holds its own copies of the texts, because the views passed to ProgressionEvent need not outlive
// the call. An empty score means the event carried none, which is different from a score of 0.
struct Event {
    ProgressionStatus status;
    std::string p1, p2, p3;
    std::optional<int> score;
};

// Keeps what the tracker sends in memory, in call order, so a test can compare whole events and
// count how often the SDK was initialized.
class RecordingSdk final : public AnalyticsSdk {
public:
    void Initialize(std::string_view version) override {
        ++initCount;
        initVersion = std::string(version);
    }
    void ProgressionEvent(ProgressionStatus status, std::string_view p1, std::string_view p2,
                          std::string_view p3, std::optional<int> score) override {
        events.push_back({status, std::string(p1), std::string(p2), std::string(p3), score});
    }
    int initCount = 0;
    std::string initVersion;
    std::vector<Event> events;
};

// Installs the recording SDK for one test and takes it away again.
class TrackerTest : public ::testing::Test {
protected:
    // The tracker instance is static and outlives a single test, so it is reset first; otherwise a
    // tracker left by an earlier test would count as the first one. The SDK and the consent choice
    // have to be in place before a test calls MakeTracker, because the tracker initializes the
    // SDK.
    TrackerTest() {
        AnalyticsTracker::instance.Reset();
        SetAnalyticsSdk(&sdk);
        Consent::SetRunChoice(ConsentChoice{true, true});
    }
    // Clears the engine while the recording SDK is still installed, so objects torn down here can
    // still reach it. The global pointer is then unset because sdk is a member and is destroyed
    // right after this body; a pointer left behind would dangle into the next test.
    ~TrackerTest() override {
        engine.Clear();
        SetAnalyticsSdk(nullptr);
        Consent::ResetForTests();
    }
    // The tracker takes effect as soon as the component is added: tests call the static Track
    // functions right after this, with no frame in between.
    GameObject* MakeTracker() {
        GameObject* obj = GameObject::Create("Analytics");
        obj->AddComponent<AnalyticsTracker>();
        return obj;
    }
    RecordingSdk sdk;
    Engine engine;
};

// Builds a path that is unique by tag, process id and a counter shared by all tags, so parallel
// test processes do not meet. In process 42 the first call with "file" ends in file-42-0 and a
// following one with "cut" in cut-42-1. The folder is not created; a test that puts files there
// before the sink runs has to create it.
std::filesystem::path FreshDir(const std::string& tag) {
    static int n = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("tints-analytics-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    // A process id can be reused, so a folder left by an earlier aborted run may carry the same
    // name.
    std::filesystem::remove_all(dir);
    return dir;
}

// A last line without a newline is returned too, so a cut-off tail counts as a line. A file that
// cannot be opened gives an empty list, which the size checks of the callers then catch.
std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The line without its time value, which the tests cannot know.
std::string WithoutTime(const std::string& line) {
    // The pattern stops at the next quote, and regex_replace replaces each match, so a body of
    // several event lines is handled as well. The T is written without quotes, which keeps a
    // replaced time distinct from a real string value.
    static const std::regex time(R"re("time":"[^"]*")re");
    return std::regex_replace(line, time, "\"time\":T");
}

// Polls on the test's own thread every 5 ms until the condition holds or the limit passes. The
// steady clock keeps a change of the system time from shortening or stretching the wait.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts.
    return done();
}

// A collector on a loopback server that answers the first requests with the given
// statuses and every later one with 200.
class TestCollector {
public:
    explicit TestCollector(std::vector<int> firstStatuses = {})
        : script_(std::move(firstStatuses)), server_([this](const LoopbackRequest&) {
              // The index is used before it is incremented, so the first request gets script_[0].
              // With {503, 429} the third request is the first one answered 200.
              return LoopbackReply{StatusOf(served_++), "ok"};
          }) {}

    std::string Url() const { return server_.Url("/events"); }
    // Counts refused requests as well, unlike Accepted.
    int Requests() const { return static_cast<int>(server_.Received().size()); }
    // The event lines of every request answered 200, in arrival order.
    std::vector<std::string> Accepted() const {
        // The replies are not stored; each request's status is worked out again from its position.
        // With {503, 429} the requests 0 and 1 are skipped and lines are taken from request 2 on.
        // The newlines are stripped, so the result compares directly with Lines() of the event
        // file.
        std::vector<std::string> lines;
        const std::vector<LoopbackRequest> received = server_.Received();
        for (size_t i = 0; i < received.size(); ++i) {
            if (StatusOf(i) != 200) continue;
            std::istringstream body(received[i].body);
            for (std::string line; std::getline(body, line);) lines.push_back(line);
        }
        return lines;
    }
    // That of the last request answered 200.
    std::string ContentType() const {
        const std::vector<LoopbackRequest> received = server_.Received();
        // The comparison happens before the decrement, so the body sees size - 1 down to 0, and an
        // empty list ends the loop instead of wrapping the unsigned index.
        for (size_t i = received.size(); i-- > 0;)
            if (StatusOf(i) == 200) return received[i].contentType;
        return {};
    }

private:
    // The server hands its requests to the handler in the order it records them.
    int StatusOf(size_t request) const { return request < script_.size() ? script_[request] : 200; }

    // Constant after construction, so the server's handler and the test's own calls can both read
    // it without a lock.
    const std::vector<int> script_;
    size_t served_ = 0;  // only the handler counts, one request at a time
    // Declared last on purpose: the handler uses script_ and served_, so they must exist before
    // the server can take a request and must outlive it on destruction.
    LoopbackServer server_;
};

// Waits of hundredths of a second let several failed tries and their retries fit well inside
// WaitFor's 5 s. Options not set here keep their defaults, including delivery without any
// StepDelivery calls from the test.
FileAnalyticsOptions Quick(std::filesystem::path dir, std::string url) {
    FileAnalyticsOptions o;
    o.dataDir = std::move(dir);
    o.collectorUrl = std::move(url);
    o.retryDelaySeconds = 0.02;
    o.maxRetryDelaySeconds = 0.1;
    o.refusedDelaySeconds = 0.05;
    o.maxRefusedDelaySeconds = 0.2;
    o.connectTimeoutMs = 1000;
    o.requestTimeoutMs = 2000;
    return o;
}

}  // namespace

// ---------------------------------------------------------------- tracker

TEST(AnalyticsId, PadsToFiveDigitsUpTo9999) {
    // Covers each number of digits up to six. Padding only fills up to five, so 1234 becomes 01234
    // while 12345 and 123456 come out whole, not truncated.
    const std::pair<int, const char*> cases[] = {{7, "00007"},     {10, "00010"},     {99, "00099"},
                                                 {100, "00100"},   {1234, "01234"},   {9999, "09999"},
                                                 {12345, "12345"}, {123456, "123456"}};
    for (const auto& [level, id] : cases)
        EXPECT_EQ(AnalyticsTracker::GetLevelAnalyticsId(level), id) << level;
}

// Eight calls must give eight events in call order. Progress goes in as a fraction and comes out
// as a percentage without needless decimals: 0.5 gives 50, 1.0 gives 100 and 0.123 gives 12.3. The
// level passed to the failed and continue calls appears in none of their texts, and an empty
// obstacle name still leaves the HitObstacle_ prefix.
TEST_F(TrackerTest, SendsTheEventsWithTheirExactTexts) {
    MakeTracker();
    const std::string v(Version());
    AnalyticsTracker::TrackLevelStart(7);
    AnalyticsTracker::TrackLevelStart(12345);
    AnalyticsTracker::TrackLevelCompleted(3);
    AnalyticsTracker::TrackLevelFailed(4, 0.5f, 12, "obstacle_cube");
    AnalyticsTracker::TrackLevelFailed(4, 0.5f, 12, "");
    AnalyticsTracker::TrackLevelFailed(4, 1.0f, 97, "obst");
    AnalyticsTracker::TrackLevelFailed(4, 0.123f, 3, "obst");
    AnalyticsTracker::TrackLevelContinue(4, 0.5f, 12, "");

    // Has no p1, because that field is the app version for each of the events and is compared with
    // v below.
    struct Want {
        ProgressionStatus status;
        std::string p2, p3;
        std::optional<int> score;
    };
    const std::vector<Want> want = {
        {ProgressionStatus::Start, "00007", "", std::nullopt},
        {ProgressionStatus::Start, "12345", "", std::nullopt},
        {ProgressionStatus::Complete, "00003", "", 1},
        {ProgressionStatus::Fail, "Progress_50 Distance_12", "HitObstacle_obstacle_cube", std::nullopt},
        {ProgressionStatus::Fail, "Progress_50 Distance_12", "HitObstacle_", std::nullopt},
        {ProgressionStatus::Fail, "Progress_100 Distance_97", "HitObstacle_obst", std::nullopt},
        {ProgressionStatus::Fail, "Progress_12.3 Distance_3", "HitObstacle_obst", std::nullopt},
        {ProgressionStatus::Undefined, "Continue From AdProgress_50Distance_12", "HitObstacle_",
         std::nullopt},
    };
    // Asserted rather than expected, so a missing event ends the test here instead of letting the
    // loop read past the end of sdk.events.
    ASSERT_EQ(sdk.events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const Event& e = sdk.events[i];
        EXPECT_EQ(e.status, want[i].status) << i;
        EXPECT_EQ(e.p1, v) << i;
        EXPECT_EQ(e.p2, want[i].p2) << i;
        EXPECT_EQ(e.p3, want[i].p3) << i;
        EXPECT_EQ(e.score, want[i].score) << i;
    }
}

// The static calls have to be harmless before any tracker exists. The fixture has reset the
// instance, so neither an event nor an initialization may reach the SDK.
TEST_F(TrackerTest, WithoutATrackerNothingIsSent) {
    AnalyticsTracker::TrackLevelStart(1);
    AnalyticsTracker::TrackLevelCompleted(1);
    AnalyticsTracker::TrackLevelFailed(1, 0.5f, 3, "x");
    AnalyticsTracker::TrackLevelContinue(1, 0.5f, 3, "x");
    EXPECT_TRUE(sdk.events.empty());
    EXPECT_EQ(sdk.initCount, 0);
}

TEST_F(TrackerTest, OneTrackerPerProcessAcrossSceneLoads) {
    int builds = 0;
    // The builder runs on each load and creates another tracker each time, so a scene reload
    // really produces a second and a third candidate. One direct load and two reloads make the 3
    // builds expected below.
    engine.RegisterScene("Game", [&](Engine&) {
        ++builds;
        MakeTracker();
        GameObject::Create("Other");
    });
    engine.LoadSceneNow("Game");
    AnalyticsTracker* first = AnalyticsTracker::instance.Get();
    ASSERT_NE(first, nullptr);
    for (int reload = 0; reload < 2; ++reload) {
        engine.LoadScene("Game");
        engine.Frame(0.1f);  // the reload happens at the end of the frame
        engine.Frame(0.1f);  // the copy's destruction too
    }
    EXPECT_EQ(builds, 3);
    EXPECT_EQ(AnalyticsTracker::instance.Get(), first);
    EXPECT_EQ(sdk.initCount, 1);
    EXPECT_EQ(sdk.initVersion, std::string(Version()));
    // Roots() lists the scene's own objects, and the surviving tracker is not among them although
    // Find still reaches it. Objects already marked as destroyed may still be listed, so they are
    // left out of the count.
    int trackers = 0;
    for (const auto& root : engine.Roots())
        if (!root->IsDestroyed() && root->GetComponent<AnalyticsTracker>()) ++trackers;
    EXPECT_EQ(trackers, 0) << "copies in the scene destroy themselves";
    EXPECT_NE(engine.Find("Analytics"), nullptr) << "the first one lives on";
    // Three trackers were created, yet one call gives one event: the destroyed copies no longer
    // take part.
    AnalyticsTracker::TrackLevelStart(2);
    EXPECT_EQ(sdk.events.size(), 1u);
}

// ---------------------------------------------------------------- file sink

TEST(FileAnalytics, WritesOneFlushedJsonLinePerEventWithOnlyTheFieldsGiven) {
    // FreshDir leaves the folder uncreated, so the sink has to create it itself for the lines to
    // appear.
    const auto dir = FreshDir("file");
    FileAnalytics sdk({dir, ""});
    sdk.Initialize("0.1.0");
    sdk.ProgressionEvent(ProgressionStatus::Start, "0.1.0", "00007");
    // Readable before the sink goes away: flushed per event.
    EXPECT_EQ(Lines(sdk.FilePath()).size(), 1u);
    // The empty third text must leave progression03 out of the line altogether, while the score
    // that follows it is still written.
    sdk.ProgressionEvent(ProgressionStatus::Complete, "0.1.0", "00007", {}, 1);
    sdk.ProgressionEvent(ProgressionStatus::Fail, "0.1.0", "Progress_50 Distance_12", "HitObstacle_");
    // A quote, a backslash and a newline must be escaped. A raw newline would split this event in
    // two and make the line count below 5 instead of 4.
    sdk.ProgressionEvent(ProgressionStatus::Undefined, "0.1.0", "say \"hi\"\\\n", "HitObstacle_a");

    const auto lines = Lines(sdk.FilePath());
    ASSERT_EQ(lines.size(), 4u);
    const char* want[] = {
        R"({"time":T,"status":"start","progression01":"0.1.0","progression02":"00007"})",
        R"({"time":T,"status":"complete","progression01":"0.1.0","progression02":"00007","score":1})",
        R"({"time":T,"status":"fail","progression01":"0.1.0","progression02":"Progress_50 Distance_12","progression03":"HitObstacle_"})",
        R"({"time":T,"status":"undefined","progression01":"0.1.0","progression02":"say \"hi\"\\\n","progression03":"HitObstacle_a"})",
    };
    // The time has to be the first field, in UTC with exactly three decimals. It is checked on the
    // original line, since WithoutTime has removed it from the other comparison.
    const std::regex iso(R"re(^\{"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z",)re");
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(WithoutTime(lines[i]), want[i]);
        EXPECT_TRUE(std::regex_search(lines[i], iso)) << lines[i];
    }
    std::filesystem::remove_all(dir);
}

TEST(FileAnalytics, ALineCutOffByACrashDoesNotSwallowTheNextEvent) {
    const auto dir = FreshDir("cut");
    std::filesystem::create_directories(dir);
    {
        // The second line ends in the middle of a key and has no newline, as if the process had
        // died while writing. Binary mode keeps the bytes exactly as given.
        std::ofstream out(dir / FileAnalytics::kFileName, std::ios::binary);
        out << R"({"time":"x","status":"start"})" << '\n' << R"({"time":"x","sta)";
    }
    {
        FileAnalytics sdk({dir, ""});
        sdk.ProgressionEvent(ProgressionStatus::Start, "v", "00002");
    }
    const auto lines = Lines(dir / FileAnalytics::kFileName);
    // One whole line, the cut one and the new one. Had the sink simply appended, the new event
    // would have been glued to the cut tail, leaving 2 lines and an event nobody could read.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(WithoutTime(lines[2]),
              R"({"time":T,"status":"start","progression01":"v","progression02":"00002"})");
    std::filesystem::remove_all(dir);
}

TEST(FileAnalytics, AnUnwritableFolderIsReportedOnceAndEventsAreDropped) {
    const auto dir = FreshDir("ro");
    // A plain file takes the place of the folder, so creating the folder fails whatever rights the
    // test runs with. The parent has to exist for that file to be written.
    std::filesystem::create_directories(dir.parent_path());
    { std::ofstream(dir) << "a file where the folder should be"; }
    // Created before the sink, so that anything logged during its construction is captured too.
    LogCapture log;
    FileAnalytics sdk({dir, ""});
    sdk.ProgressionEvent(ProgressionStatus::Start, "v", "00001");
    sdk.ProgressionEvent(ProgressionStatus::Start, "v", "00002");
    // Counts over the construction and both events together: the second dropped event must not log
    // another error.
    int errors = 0;
    for (const auto& [level, text] : log.Lines())
        if (level == LogLevel::Error && text.find("Analytics") != std::string::npos) ++errors;
    EXPECT_EQ(errors, 1);
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------- collector

TEST(AnalyticsCollector, RetriesUntilAcceptedAndDeliversEachEventOnceInOrder) {
    const auto dir = FreshDir("retry");
    // The first request gets 503, the second 429 and later ones 200.
    TestCollector collector({503, 429});  // busy twice, then fine
    LogCapture log;
    {
        FileAnalytics sdk(Quick(dir, collector.Url()));
        for (int i = 1; i <= 3; ++i)
            sdk.ProgressionEvent(ProgressionStatus::Start, "v", "0000" + std::to_string(i));
        ASSERT_TRUE(WaitFor([&] { return collector.Accepted().size() >= 3; }));
        // The collector sees a request before the sink has handled the answer. Waiting until the
        // delivered mark reaches the file's size makes sure the first three events are settled
        // before the fourth is recorded.
        const auto size = std::filesystem::file_size(sdk.FilePath());
        ASSERT_TRUE(WaitFor([&] { return sdk.DeliveredBytes() == size; }));
        sdk.ProgressionEvent(ProgressionStatus::Fail, "v", "Progress_50 Distance_12", "HitObstacle_");
        ASSERT_TRUE(WaitFor([&] { return collector.Accepted().size() >= 4; }));
    }
    const auto accepted = collector.Accepted();
    // Comparing the complete lists catches a lost, a repeated and a reordered event at once.
    EXPECT_EQ(accepted, Lines(dir / FileAnalytics::kFileName));
    // Two failed tries, at least one accepted batch for the first three events and one for the
    // fourth. It is a lower bound, because the sink may pick up the first events while they are
    // still being recorded and split them over more requests.
    EXPECT_GE(collector.Requests(), 4);
    EXPECT_EQ(collector.ContentType(), "application/x-ndjson");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "retrying"));
    std::filesystem::remove_all(dir);
}

TEST(AnalyticsCollector, UndeliveredEventsWaitOnDiskForTheNextStart) {
    const auto dir = FreshDir("later");
    {
        // Nobody listens: nothing gets through in this "session".
        FileAnalytics sdk(
            Quick(dir, "http://127.0.0.1:" + std::to_string(RefusingLoopbackPort()) + "/events"));
        sdk.ProgressionEvent(ProgressionStatus::Start, "v", "00001");
        sdk.ProgressionEvent(ProgressionStatus::Fail, "v", "Progress_10 Distance_3", "HitObstacle_");
        // Long enough for several tries with Quick's waits; none of them may move the delivered
        // mark.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(sdk.DeliveredBytes(), 0u);
    }
    TestCollector collector;
    {
        FileAnalytics sdk(Quick(dir, collector.Url()));
        ASSERT_TRUE(WaitFor([&] { return collector.Accepted().size() >= 2; }));
        // The mark must cover the whole file before this sink goes away, or the third start would
        // rightly send the events again.
        ASSERT_TRUE(
            WaitFor([&] { return sdk.DeliveredBytes() == std::filesystem::file_size(sdk.FilePath()); }));
    }
    {
        // A third start has nothing left to send.
        FileAnalytics sdk(Quick(dir, collector.Url()));
        // Gives a wrong upload time to arrive. It would show below as extra accepted lines, since
        // the file holds just two events.
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(collector.Accepted(), Lines(dir / FileAnalytics::kFileName));
    std::filesystem::remove_all(dir);
}

TEST(AnalyticsCollector, NoAnswerButA2xxDeliversAndEachKindOfFailureIsLoggedOnce) {
    // Refusals and redirects a POST cannot follow keep the batch; it goes out once the
    // collector takes it, in order, and every event exactly once.
    struct Case {
        std::vector<int> first;
        const char* warning;
    };
    // The statuses come first and are followed by 200. The first two cases repeat one kind of
    // failure, so four refusals in a row must still give one warning; the last mixes statuses and
    // checks that the 503's warning appears once among them.
    const Case cases[] = {
        {{404, 404, 410, 403}, "the collector refuses the events"},
        {{301, 302, 303}, "a redirect a POST does not follow"},
        {{400, 503, 404}, "the collector is busy or failing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        const auto dir = FreshDir("refused");
        TestCollector collector(c.first);
        LogCapture log;
        {
            FileAnalytics sdk(Quick(dir, collector.Url()));
            sdk.ProgressionEvent(ProgressionStatus::Start, "v", "00001");
            sdk.ProgressionEvent(ProgressionStatus::Start, "v", "00002");
            ASSERT_TRUE(WaitFor([&] { return collector.Accepted().size() >= 2; }));
            ASSERT_TRUE(
                WaitFor([&] { return sdk.DeliveredBytes() == std::filesystem::file_size(sdk.FilePath()); }));
        }
        EXPECT_EQ(collector.Accepted(), Lines(dir / FileAnalytics::kFileName));
        EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning)) << log.Text();
        size_t warnings = 0;
        // Looks at lines of any level, and each match adds 1, so a repeat logged at another level
        // would be noticed as well.
        for (const auto& [level, text] : log.Lines()) warnings += text.find(c.warning) != std::string::npos;
        EXPECT_EQ(warnings, 1u) << log.Text();
        std::filesystem::remove_all(dir);
    }
}

TEST(AnalyticsCollector, APostRedirectedBy307Or308IsFollowedAsAPost) {
    for (int status : {307, 308}) {
        SCOPED_TRACE(status);
        const auto dir = FreshDir("moved");
        // The list and its mutex are declared before the server, so they outlive the handler that
        // uses them.
        std::vector<LoopbackRequest> atNew;
        std::mutex mutex;
        LoopbackServer server([&](const LoopbackRequest& r) {
            // Under these two statuses a client repeats the request with the same method and body
            // at the new place. The Location is relative and has to be resolved against the
            // collector's address.
            if (r.path == "/old") return LoopbackReply{status, "", {{"Location", "/new"}}};
            std::lock_guard<std::mutex> lock(mutex);
            atNew.push_back(r);
            return LoopbackReply{200, "ok"};
        });
        {
            FileAnalytics sdk(Quick(dir, server.Url("/old")));
            sdk.ProgressionEvent(ProgressionStatus::Complete, "v", "00003", {}, 1);
            ASSERT_TRUE(
                WaitFor([&] { return sdk.DeliveredBytes() == std::filesystem::file_size(sdk.FilePath()); }));
        }
        std::lock_guard<std::mutex> lock(mutex);
        // One request must arrive, still a POST and with its body intact. A client that fell back
        // to GET, as is common for 301 and 302, would fail on the method and the body.
        ASSERT_EQ(atNew.size(), 1u);
        EXPECT_EQ(atNew[0].method, "POST");
        EXPECT_EQ(atNew[0].body, Lines(dir / FileAnalytics::kFileName)[0] + "\n");
        std::filesystem::remove_all(dir);
    }
}

TEST(AnalyticsCollector, RefusedEventsWaitForTheNextStart) {
    const auto dir = FreshDir("gone");
    {
        // A hundred refusals are far more than this scope can use up, so the collector does not
        // start to accept before the sink is gone.
        TestCollector gone(std::vector<int>(100, 404));
        FileAnalytics sdk(Quick(dir, gone.Url()));
        sdk.ProgressionEvent(ProgressionStatus::Start, "v", "00001");
        // The second request is sent only after the first refusal has been handled, so the check
        // that follows shows that a refusal leaves the mark at 0.
        ASSERT_TRUE(WaitFor([&] { return gone.Requests() >= 2; }));
        EXPECT_EQ(sdk.DeliveredBytes(), 0u);
    }
    TestCollector back;
    {
        FileAnalytics sdk(Quick(dir, back.Url()));
        ASSERT_TRUE(WaitFor([&] { return back.Accepted().size() == 1; }));
    }
    EXPECT_EQ(back.Accepted(), Lines(dir / FileAnalytics::kFileName));
    std::filesystem::remove_all(dir);
}

TEST(AnalyticsCollector, RotationDropsOnlyWhatWasDelivered) {
    const auto dir = FreshDir("rotate");
    auto options = [&](std::string url) {
        FileAnalyticsOptions o = Quick(dir, std::move(url));
        // The line of level-10 takes 100 bytes with its newline, so the limit is reached after
        // about 20 events.
        o.maxFileBytes = 2000;  // some 20 events
        return o;
    };
    std::vector<std::string> recorded;  // every event, in order
    auto record = [&](FileAnalytics& sdk, int from, int to) {
        for (int i = from; i < to; ++i) {
            sdk.ProgressionEvent(ProgressionStatus::Start, "v", "level-" + std::to_string(i));
            recorded.push_back("level-" + std::to_string(i));
        }
    };
    LogCapture log;
    {
        // Without a collector nothing is delivered, so nothing may go: the file keeps it all.
        FileAnalytics sdk(options({}));
        // Levels 0 to 9 take 99 bytes each and 10 to 59 take 100, together 5990 bytes, almost
        // three times the limit. A sink that rotated by size alone would lose events here.
        record(sdk, 0, 60);
        EXPECT_GT(std::filesystem::file_size(sdk.FilePath()), 2000u);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "not yet delivered")) << log.Text();
    }
    TestCollector collector;
    {
        FileAnalytics sdk(options(collector.Url()));
        ASSERT_TRUE(WaitFor([&] { return collector.Accepted().size() == 60; }));
        // Delivered events rotate out while new ones keep arriving.
        for (int round = 0; round < 10; ++round) {
            // Round 0 records levels 60 to 74 and round 9 levels 195 to 209, which makes 210
            // events in all. The short pauses let deliveries and rotations fall between the
            // writes.
            record(sdk, 60 + round * 15, 75 + round * 15);
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(WaitFor([&] { return collector.Accepted().size() == recorded.size(); }));
        // DeliveredBytes is a position in the current file, not a running total, so the two stay
        // comparable after a rotation has cut the file. Reaching the end here means that nothing
        // undelivered holds back the next rotation.
        ASSERT_TRUE(
            WaitFor([&] { return sdk.DeliveredBytes() == std::filesystem::file_size(sdk.FilePath()); }));
        record(sdk, 210, 211);  // with everything delivered, the next event finds the file cut
        EXPECT_LE(std::filesystem::file_size(sdk.FilePath()), 2000u);
        ASSERT_TRUE(WaitFor([&] { return collector.Accepted().size() == recorded.size(); }));
    }
    const std::vector<std::string> accepted = collector.Accepted();
    ASSERT_EQ(accepted.size(), recorded.size());
    // The name is searched for with its quotes, because a bare level-1 would also match level-10
    // to level-19. Together with the equal sizes this shows that no event was lost, repeated or
    // moved while the file was being cut.
    for (size_t i = 0; i < recorded.size(); ++i)
        EXPECT_NE(accepted[i].find("\"" + recorded[i] + "\""), std::string::npos) << i << ": " << accepted[i];
    EXPECT_TRUE(std::filesystem::exists(dir / "analytics.jsonl.1"));
    std::filesystem::remove_all(dir);
}

TEST(AnalyticsCollector, ADamagedSentMarkSendsEverythingAgainRatherThanLosingIt) {
    const auto dir = FreshDir("mark");
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir / FileAnalytics::kFileName);
        // The middle line is not an event. It has to be skipped without stopping the valid line
        // behind it.
        out << R"({"time":"x","status":"start"})" << '\n'
            << "garbage\n"
            << R"({"time":"y","status":"fail"})" << '\n';
        // A mark that cannot be read gives no position, so delivery starts again from the
        // beginning of the file. A repeated event is accepted here; a lost one is not.
        std::ofstream(dir / FileAnalytics::kSentName) << "what is this";
    }
    TestCollector collector;
    LogCapture log;
    {
        FileAnalytics sdk(Quick(dir, collector.Url()));
        ASSERT_TRUE(WaitFor([&] { return collector.Accepted().size() >= 2; }));
    }
    // The valid lines arrive exactly as they stand in the file, even with times such as "x" that
    // the sink itself would not write.
    EXPECT_EQ(collector.Accepted(), (std::vector<std::string>{R"({"time":"x","status":"start"})",
                                                              R"({"time":"y","status":"fail"})"}));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "damaged"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "unreadable"));
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------- delivery stepped by the frame

namespace {

// Delivery with no thread of its own, as on the web: the caller steps it, here on the
// test's own clock, and a fake client answers. The default waits: 2 s doubling after a
// network or server failure, 300 s doubling after a refusal or a redirect.
FileAnalyticsOptions Stepped(std::filesystem::path dir, FakeHttp& http) {
    // The waits are left at their defaults, because the step times in the tests below are worked
    // out from them.
    FileAnalyticsOptions o;
    o.dataDir = std::move(dir);
    o.collectorUrl = "http://collector.test/events";
    o.deliverOnThread = false;
    // Requests go to the fake client, so the address above is only compared as text and is not
    // contacted.
    o.post = http.Sender();
    return o;
}

// The file's event lines from `from` on, as one request body.
std::string BodyOf(const std::filesystem::path& file, size_t from = 0, size_t count = SIZE_MAX) {
    std::string body;
    const std::vector<std::string> lines = Lines(file);
    for (size_t i = from; i < lines.size() && i - from < count; ++i) body += lines[i] + "\n";
    return body;
}

// Each event in a body ends with a newline, so the newlines count the events.
size_t LineCount(const std::string& body) { return static_cast<size_t>(std::count(body.begin(), body.end(), '\n')); }

}  // namespace

TEST(AnalyticsSteppedDelivery, WaitsOutEachFailureThenDeliversEveryEventOnceInOrder) {
    const auto dir = FreshDir("stepped");
    // A 0 stands for a request that got no answer at all.
    FakeHttp http({503, 0, 404, 302});  // busy, no answer, refused, moved; then 200
    LogCapture log;
    FileAnalytics sdk(Stepped(dir, http));
    for (int i = 1; i <= 3; ++i) sdk.ProgressionEvent(ProgressionStatus::Start, "v", "0000" + std::to_string(i));
    // Taken before the fourth event is recorded, so it can be compared with the first three tries
    // later on.
    const std::string firstThree = BodyOf(sdk.FilePath());

    // Each try goes out when its wait is over, not a step earlier: 2 s, then 4 s (the same
    // doubling for both short kinds), then 300 s, then 600 s.
    const std::pair<double, size_t> steps[] = {{0, 1},     {1.99, 1}, {2, 2},     {5.99, 2},  {6, 3},
                                               {305.9, 3}, {306, 4},  {905.9, 4}, {906, 5},   {1000, 5}};
    // Time exists only as the value passed in. The try at 0 fails and waits 2 s, the one at 2
    // waits 4 s, the one at 6 waits 300 s and the one at 306 waits 600 s, so the fifth goes out at
    // 906. The step just before each due time must send nothing, and the step at 1000 shows that
    // success ends the tries.
    for (const auto& [t, sent] : steps) {
        sdk.StepDelivery(t);
        EXPECT_EQ(http.Sent().size(), sent) << "at " << t << " s";
        // Recorded after the third try has gone out, so that request still holds three events and
        // the fourth try at 306 is the first to hold four.
        if (t == 6) sdk.ProgressionEvent(ProgressionStatus::Fail, "v", "Progress_50 Distance_12", "HitObstacle_");
    }
    const auto sent = http.Sent();
    ASSERT_EQ(sent.size(), 5u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sent[i].body, firstThree) << "try " << i << ": the same batch";
    for (size_t i = 3; i < 5; ++i) {
        EXPECT_EQ(sent[i].body, BodyOf(sdk.FilePath())) << "try " << i << ": the event recorded while waiting goes along";
        EXPECT_EQ(LineCount(sent[i].body), 4u);
    }
    for (const auto& r : sent) {
        EXPECT_EQ(r.url, "http://collector.test/events");
        EXPECT_EQ(r.contentType, "application/x-ndjson");
    }
    EXPECT_EQ(sdk.DeliveredBytes(), std::filesystem::file_size(sdk.FilePath()));
    // The whole sentence is matched, including the wait. The refusal starts at 300 s rather than
    // continuing from 4 s, and the redirect doubles it to 600 s, so these two kinds share one
    // series of waits.
    for (const char* kind : {"(HTTP 503: the collector is busy or failing); the events are kept, retrying in 2 s",
                             "no answer); the events are kept, retrying in 4 s",
                             "(HTTP 404: the collector refuses the events); the events are kept, retrying in 300 s",
                             "(HTTP 302: a redirect a POST does not follow); the events are kept, retrying in 600 s"})
        EXPECT_TRUE(log.Contains(LogLevel::Warning, kind)) << kind << "\n" << log.Text();

    // Up to date: nothing goes out until the next event, which goes alone.
    sdk.StepDelivery(1001);
    EXPECT_EQ(http.Sent().size(), 5u);
    sdk.DesignEvent("Reward:TripleCoins:00001", 20);
    sdk.StepDelivery(1002);
    ASSERT_EQ(http.Sent().size(), 6u);
    EXPECT_EQ(http.Sent()[5].body, BodyOf(sdk.FilePath(), 4));
    std::filesystem::remove_all(dir);
}

TEST(AnalyticsSteppedDelivery, OneBatchIsInFlightAtATimeAndAStepNeverWaitsForIt) {
    const auto dir = FreshDir("inflight");
    FakeHttp http;
    // Requests are recorded from here on but get no answer until Release.
    http.Hold();
    {
        FileAnalytics sdk(Stepped(dir, http));
        for (int i = 0; i < 120; ++i) sdk.ProgressionEvent(ProgressionStatus::Start, "v", "level-" + std::to_string(i));
        // Six steps from 0 to 2.5 go past the 2 s retry wait. An unanswered request is not a
        // failed one, so it must not be sent again.
        for (double t = 0; t < 3; t += 0.5) sdk.StepDelivery(t);
        ASSERT_EQ(http.Sent().size(), 1u) << "no second request while the first is unanswered";
        EXPECT_EQ(http.Sent()[0].body, BodyOf(sdk.FilePath(), 0, FileAnalytics::kMaxBatch));
        EXPECT_EQ(sdk.DeliveredBytes(), 0u);

        http.Release();  // answered 200 from now on, at once
        // Because the answers now come at once, this single step settles the held batch and sends
        // the rest: 120 events go out as 50, 50 and 20.
        sdk.StepDelivery(3);
        const auto sent = http.Sent();
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[1].body, BodyOf(sdk.FilePath(), 50, 50));
        EXPECT_EQ(sent[2].body, BodyOf(sdk.FilePath(), 100));
        EXPECT_EQ(LineCount(sent[2].body), 20u);
        EXPECT_EQ(sdk.DeliveredBytes(), std::filesystem::file_size(sdk.FilePath()));

        // A batch still unanswered when the game quits stays undelivered for the next start.
        http.Hold();
        sdk.ProgressionEvent(ProgressionStatus::Complete, "v", "level-120", {}, 1);
        sdk.StepDelivery(4);
        // The scope ends with this request still unanswered, so destroying the sink must not wait
        // for it.
        ASSERT_EQ(http.Sent().size(), 4u);
    }
    FakeHttp later;
    FileAnalytics sdk(Stepped(dir, later));
    sdk.StepDelivery(0);
    ASSERT_EQ(later.Sent().size(), 1u);
    EXPECT_EQ(later.Sent()[0].body, BodyOf(sdk.FilePath(), 120));
    // The sink that sent this request is already destroyed, so its answer must not touch that sink
    // or the mark the new one works with.
    http.Release();  // the old run's answer, too late: it changes nothing
    std::filesystem::remove_all(dir);
}

TEST_F(TrackerTest, TheFrameStepsDeliveryAndNothingLeavesWhileAnalyticsIsOff) {
    const auto dir = FreshDir("frame");
    {
        FileAnalytics before({dir, ""});  // recorded in an earlier run, before the player said no
        before.ProgressionEvent(ProgressionStatus::Start, "v", "00001");
    }
    FakeHttp http;
    FileAnalyticsOptions o = Stepped(dir, http);
    // The fixture's consent choice is given, so what keeps the events back here is the sink's own
    // switch.
    o.enabled = false;
    FileAnalytics file(o);
    // Replaces the fixture's recording SDK before the tracker is made, so that the tracker works
    // with the file sink from the start.
    SetAnalyticsSdk(&file);
    MakeTracker();
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.0f / 30);
    };
    frames(5);
    EXPECT_TRUE(http.Sent().empty()) << "nothing uploaded while off, not even what was recorded before";

    file.SetEnabled(true);
    // One frame is enough: the waiting event goes out at the first step after the switch, with no
    // wait to sit out.
    frames(1);
    ASSERT_EQ(http.Sent().size(), 1u) << "the tracker's frame steps delivery";
    EXPECT_EQ(http.Sent()[0].body, BodyOf(file.FilePath()));

    file.SetEnabled(false);
    const auto size = std::filesystem::file_size(file.FilePath());
    file.DesignEvent("Reward:TripleCoins:00001", 20);
    frames(5);
    EXPECT_EQ(std::filesystem::file_size(file.FilePath()), size) << "nothing written while off";
    EXPECT_EQ(http.Sent().size(), 1u);
    // The file sink is a local of this test and is gone before the fixture's destructor runs, so
    // the global pointer has to be unset here.
    SetAnalyticsSdk(nullptr);
    std::filesystem::remove_all(dir);
}

TEST(AnalyticsDelivery, ItsThreadAndTheFrameSendTheSameRequestsAndLogTheSameLines) {
    // The same collector answers, the same events; one run delivered by the worker thread
    // on the real clock, one stepped as the frame steps it.
    struct Seen {
        std::vector<std::string> bodies;  // without their times
        std::vector<std::string> lines;   // what delivery logged
    };
    // Does one complete run in its own folder with its own client and log, so the two results
    // differ only if the two ways of delivery do.
    auto run = [](bool onThread) {
        const auto dir = FreshDir(onThread ? "order-thread" : "order-frame");
        FakeHttp http({503, 404, 0});
        LogCapture log;
        {
            // Recorded before delivery starts, so the worker cannot see half of them.
            FileAnalytics earlier({dir, ""});
            for (int i = 1; i <= 3; ++i)
                earlier.ProgressionEvent(ProgressionStatus::Start, "v", "0000" + std::to_string(i));
        }
        {
            // Starts from the stepped options and changes only who drives delivery and the waits,
            // which are shortened because the worker thread sits them out in real time.
            FileAnalyticsOptions o = Stepped(dir, http);
            o.deliverOnThread = onThread;
            o.retryDelaySeconds = 0.02;
            o.maxRetryDelaySeconds = 0.1;
            o.refusedDelaySeconds = 0.05;
            o.maxRefusedDelaySeconds = 0.2;
            FileAnalytics sdk(o);
            double clock = 0;
            // Waits for the worker in one mode and drives the steps in the other. The stepped
            // clock advances 0.01 s at a time for at most 1000 steps, so up to 10 simulated
            // seconds pass without any real waiting.
            auto until = [&](const std::function<bool()>& done) {
                if (onThread) return WaitFor(done);
                for (int i = 0; i < 1000 && !done(); ++i) sdk.StepDelivery(clock += 0.01);
                return done();
            };
            auto deliveredAll = [&] { return sdk.DeliveredBytes() == std::filesystem::file_size(sdk.FilePath()); };
            EXPECT_TRUE(until(deliveredAll));
            // Recorded only after the first three are settled, so it forms a request of its own in
            // both modes. Otherwise the worker's timing could decide how the events are grouped.
            sdk.ProgressionEvent(ProgressionStatus::Complete, "v", "00003", {}, 1);
            EXPECT_TRUE(until(deliveredAll));
        }
        Seen seen;
        // The times are replaced because the two runs record their events at different moments.
        for (const auto& r : http.Sent()) seen.bodies.push_back(WithoutTime(r.body));
        for (const auto& [level, text] : log.Lines()) seen.lines.push_back(text);
        std::filesystem::remove_all(dir);
        return seen;
    };
    const Seen thread = run(true);
    const Seen frame = run(false);
    // The answers 503, 404 and none use up three requests, the fourth delivers the first three
    // events and the fifth the last one.
    EXPECT_EQ(frame.bodies.size(), 5u);  // three failures, the three events, the one after them
    EXPECT_EQ(frame.lines.size(), 3u);   // a warning for each kind of failure
    EXPECT_EQ(thread.bodies, frame.bodies);
    EXPECT_EQ(thread.lines, frame.lines);
}

// ---------------------------------------------------------------- the player's answer

TEST(AnalyticsConsent, OffWritesNothingAndUploadsNothingNotEvenWhatWasRecordedBefore) {
    const auto dir = FreshDir("consent");
    TestCollector collector;
    {
        // Recorded in an earlier run, before the player said no.
        FileAnalytics before({dir, ""});
        before.ProgressionEvent(ProgressionStatus::Start, "v", "00001");
    }
    // The size before the switched-off sink exists; any byte written while it is off would change
    // it.
    const auto size = std::filesystem::file_size(dir / FileAnalytics::kFileName);
    FileAnalyticsOptions o = Quick(dir, collector.Url());
    o.enabled = false;
    {
        FileAnalytics sdk(o);
        sdk.ProgressionEvent(ProgressionStatus::Fail, "v", "Progress_50 Distance_12", "HitObstacle_");
        sdk.DesignEvent("Reward:TripleCoins:00001", 20);
        // Many times longer than Quick's retry waits, so an upload that should not happen would
        // have had time to reach the collector.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(std::filesystem::file_size(sdk.FilePath()), size) << "nothing written";
        EXPECT_EQ(collector.Requests(), 0) << "nothing uploaded";

        // Yes again: what was recorded goes out, and new events are written.
        sdk.SetEnabled(true);
        sdk.DesignEvent("Reward:TripleCoins:00001", 20);
        // Two lines are expected: the one from the earlier run and the design event just recorded.
        // Those recorded while the sink was off were dropped, not held back for later.
        ASSERT_TRUE(WaitFor([&] { return collector.Accepted().size() >= 2; }));
        sdk.SetEnabled(false);
        const int requests = collector.Requests();
        sdk.ProgressionEvent(ProgressionStatus::Start, "v", "00002");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(collector.Requests(), requests);
    }
    const auto lines = Lines(dir / FileAnalytics::kFileName);
    // The event recorded after the second switch-off must be missing as well, which leaves the
    // same two lines that were uploaded.
    ASSERT_EQ(lines.size(), 2u);
    // A design event has its own shape, with event and value in place of the status and
    // progression fields.
    EXPECT_EQ(WithoutTime(lines[1]), R"({"time":T,"event":"Reward:TripleCoins:00001","value":20})");
    std::filesystem::remove_all(dir);
}
