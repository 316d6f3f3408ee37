#pragma once
// The analytics SDK: level progression events, written durably and, when a collector is
// configured, delivered to it in the background.
//
//   FileAnalytics sdk({dataDir, "http://collector.example/events"});
//   SetAnalyticsSdk(&sdk);                       // the app does this once at start
//   CurrentAnalyticsSdk()->Initialize("0.1.0");
//   CurrentAnalyticsSdk()->ProgressionEvent(ProgressionStatus::Start, "0.1.0", "00007");
//
// With analytics off (SetEnabled(false), the player's answer) nothing is written and the
// worker posts nothing until it is on again.
//
// The file sink appends one JSON object per event to "analytics.jsonl" in the data folder
// and flushes it before ProgressionEvent returns, so a crash loses nothing already
// reported:
//   {"time":"2024-05-01T12:00:00.125Z","status":"fail","progression01":"0.1.0",
//    "progression02":"Progress_50 Distance_12","progression03":"HitObstacle_"}
// progression01..03 and score appear only when the event has them.
//
// Collector delivery (optional): analytics.jsonl itself is the queue. "analytics.sent"
// records how many bytes of it the collector has accepted; delivery posts the lines
// after that point in batches (newline-delimited JSON, at most kMaxBatch events a
// request) and moves the mark on (written atomically) when a 2xx answer accepts a batch.
// Nothing else moves it: events not yet delivered survive a quit or a crash and go out
// on a later start, and delivery is at least once (a batch whose answer was lost is sent
// again). A failed batch is kept and sent again after a wait that doubles up to a cap:
// network errors, HTTP 5xx, 408 and 429 from retryDelaySeconds; a redirect the POST does
// not follow (301, 302, 303; see Http.h) or any other 4xx, which a server put right later
// may stop answering, from refusedDelaySeconds, a long wait. Each kind of failure
// (network, server busy, redirect, refused) is logged once per run. The frame thread
// never waits for the network.
//
// Delivery is one state machine (look for events, send a batch, wait to retry), stepped
// by a worker thread of its own where the build has threads, else by Tick() on the frame
// thread (the web), one step a frame. Both drive the same steps, so the requests, marks
// and log lines come in the same order either way.
//
// Rotation: once analytics.jsonl grows past maxFileBytes, the delivered part goes to
// "analytics.jsonl.1" (replacing the one before) and analytics.jsonl keeps only the
// events not yet delivered, with the mark back at 0. Undelivered events are never
// dropped: without a collector none are delivered, the file keeps them all, and a
// warning says so once. A crash during rotation can send events twice, never lose one.
//
// Bad files: a damaged "analytics.sent" restarts delivery from the beginning of the file
// (duplicates, never losses) with a warning; a line of analytics.jsonl that is not a JSON
// object (cut off by a crash) is skipped. A folder that cannot be written logs one error
// and the game goes on without analytics.
//
// Initialize, ProgressionEvent and Tick are called from the frame loop's thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Http.h"
#include "platform/Threads.h"

namespace tints {

enum class ProgressionStatus { Start, Complete, Fail, Undefined };

// "start", "complete", "fail", "undefined".
const char* StatusName(ProgressionStatus status);

class AnalyticsSdk {
public:
    virtual ~AnalyticsSdk() = default;
    // Once per process; later calls are ignored.
    virtual void Initialize(std::string_view version) = 0;
    // An empty progression string means the event does not carry it.
    virtual void ProgressionEvent(ProgressionStatus status, std::string_view progression01,
                                  std::string_view progression02 = {}, std::string_view progression03 = {},
                                  std::optional<int> score = std::nullopt) = 0;
    // A single named happening with an optional number ("Reward:TripleCoins:00003", 42).
    virtual void DesignEvent(std::string_view eventId, std::optional<double> value = std::nullopt) {
        (void)eventId;
        (void)value;
    }
    // The player's analytics answer: off records nothing and uploads nothing, not even
    // events recorded before. Any thread.
    virtual void SetEnabled(bool on) { (void)on; }
    // Once a frame, on the frame thread: work that has no thread of its own to run on.
    virtual void Tick() {}
};

// The SDK the game reports to; null (events dropped) until the app installs one. The
// caller keeps ownership and uninstalls it (nullptr) before destroying it.
void SetAnalyticsSdk(AnalyticsSdk* sdk);
AnalyticsSdk* CurrentAnalyticsSdk();

// One design event as a single JSON line (no newline), added to the end of `out`:
//   {"time":"...","event":"Reward:TripleCoins:00003","value":42}
void AppendDesignJson(std::string& out, std::string_view isoTime, std::string_view eventId,
                      std::optional<double> value);
// One event as a single JSON line (no newline), added to the end of `out`; `isoTime` is
// written as given.
void AppendProgressionJson(std::string& out, std::string_view isoTime, ProgressionStatus status,
                           std::string_view progression01, std::string_view progression02,
                           std::string_view progression03, std::optional<int> score);
// Now, UTC, millisecond precision: "2024-05-01T12:00:00.125Z", written into `buf`.
std::string_view UtcTimestamp(char (&buf)[32]);

struct FileAnalyticsOptions {
    std::filesystem::path dataDir;  // where analytics.jsonl and analytics.sent live
    std::string collectorUrl;       // empty: the file only
    bool enabled = true;            // the player's analytics answer (SetEnabled changes it)
    double retryDelaySeconds = 2;   // first wait after a network or server failure; doubles
    double maxRetryDelaySeconds = 120;
    double refusedDelaySeconds = 300;  // first wait after a refusal or a redirect; doubles
    double maxRefusedDelaySeconds = 3600;
    uint64_t maxFileBytes = 1u << 20;  // analytics.jsonl is rotated past this size
    long connectTimeoutMs = 5000;
    long requestTimeoutMs = 15000;
    // Who steps delivery: a worker thread of its own, or Tick() on the frame thread.
    bool deliverOnThread = kHaveThreads;
    // Sends one batch; empty: the platform's client (HttpRequest::Post). Called from the
    // thread that steps delivery.
    std::function<std::shared_ptr<HttpRequest>(std::string url, std::string body, std::string contentType,
                                               HttpOptions options)>
        post = nullptr;
};

class FileAnalytics final : public AnalyticsSdk {
public:
    static constexpr const char* kFileName = "analytics.jsonl";
    static constexpr const char* kSentName = "analytics.sent";
    static constexpr size_t kMaxBatch = 50;

    explicit FileAnalytics(FileAnalyticsOptions options);
    ~FileAnalytics() override;  // stops the worker; an unanswered batch stays undelivered
    FileAnalytics(const FileAnalytics&) = delete;
    FileAnalytics& operator=(const FileAnalytics&) = delete;

    void Initialize(std::string_view version) override;
    void ProgressionEvent(ProgressionStatus status, std::string_view progression01,
                          std::string_view progression02 = {}, std::string_view progression03 = {},
                          std::optional<int> score = std::nullopt) override;
    void DesignEvent(std::string_view eventId, std::optional<double> value = std::nullopt) override;
    void SetEnabled(bool on) override;
    bool Enabled() const { return enabled_.load(); }
    // Steps delivery when it has no thread (deliverOnThread false); nothing otherwise.
    void Tick() override;
    // One step of delivery at `nowSeconds` on the caller's steady clock (Tick passes the
    // system's; a test its own). Only for delivery without a thread.
    void StepDelivery(double nowSeconds);

    bool Initialized() const { return initialized_; }
    std::filesystem::path FilePath() const { return options_.dataDir / kFileName; }
    std::filesystem::path SentPath() const { return options_.dataDir / kSentName; }
    // Bytes of analytics.jsonl the collector has accepted (or skipped as refused).
    uint64_t DeliveredBytes() const { return delivered_.load(); }

private:
    bool OpenFile();
    void RotateIfFull();
    // Writes line_ (one event and its newline).
    void WriteLine();
    void DeliveryLoop();
    // What the stepper waits for after a step.
    enum class Wake { Now, Answer, Retry, Events };
    Wake Step(double nowSeconds);
    void StartBatch();
    Wake FinishBatch(double nowSeconds);
    void Delivered(uint64_t bytes);
    uint64_t LoadSentMark();
    bool SaveSentMark(uint64_t offset);

    FileAnalyticsOptions options_;
    bool initialized_ = false;
    std::FILE* file_ = nullptr;
    bool fileFailed_ = false;
    bool warnedFull_ = false;
    // The event being written: kept, so an event (a level's end) allocates nothing.
    std::string line_;

    // Shared with the delivery worker.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool newEvents_ = true;  // the worker looks at the file once at start
    std::atomic<bool> enabled_{true};
    bool stop_ = false;
    // Bytes of analytics.jsonl delivered. The worker reads and advances it, rotation cuts
    // the file at it, both under fileMutex_, so a batch in flight stays valid across a cut.
    std::mutex fileMutex_;
    uint64_t offset_ = 0;
    bool offsetLoaded_ = false;
    std::atomic<uint64_t> delivered_{0};

    // The delivery machine; only the one stepping it (the worker, or Tick) touches these.
    enum class Phase { Look, Sending, Waiting };
    Phase phase_ = Phase::Look;
    bool delivering_ = false;  // a collector is configured
    bool started_ = false;     // the mark has been read
    std::shared_ptr<HttpRequest> request_;  // the batch in flight
    uint64_t requestBytes_ = 0;             // bytes of the file it covers
    double retryAt_ = 0;
    double shortDelay_ = 0, longDelay_ = 0;  // the next waits after a failure
    bool warned_[5] = {};                    // each kind of failure, once per run
    std::vector<char> readBuffer_;
    std::thread worker_;
};

}  // namespace tints
