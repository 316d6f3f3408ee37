#pragma once
// The analytics SDK: level progression events, written durably and, when a collector is
// configured, delivered to it in the background.
//
//   FileAnalytics sdk({dataDir, "http://collector.example/events"});
//   SetAnalyticsSdk(&sdk);                       // the app does this once at start
//   CurrentAnalyticsSdk()->Initialize("0.1.0");
//   CurrentAnalyticsSdk()->ProgressionEvent(ProgressionStatus::Start, "0.1.0", "00007");
//
// The file sink appends one JSON object per event to "analytics.jsonl" in the data folder
// and flushes it before ProgressionEvent returns, so a crash loses nothing already
// reported:
//   {"time":"2024-05-01T12:00:00.125Z","status":"fail","progression01":"0.1.0",
//    "progression02":"Progress_50 Distance_12","progression03":"HitObstacle_"}
// progression01..03 and score appear only when the event has them.
//
// Collector delivery (optional): analytics.jsonl itself is the queue. "analytics.sent"
// records how many bytes of it the collector has accepted; a worker thread posts the
// lines after that point in batches (newline-delimited JSON, at most kMaxBatch events a
// request) and moves the mark on (written atomically) when a batch is accepted. So events
// not yet delivered survive a quit or a crash and go out on a later start. Network errors,
// HTTP 5xx, 408 and 429 keep the batch and retry after a delay that doubles up to a limit;
// any other HTTP error means the collector refuses the batch for good: it is skipped with
// a warning so it cannot hold back later events. Delivery is at least once (a batch whose
// answer was lost is sent again). The frame thread never waits for the network.
//
// Bad files: a damaged "analytics.sent" restarts delivery from the beginning of the file
// (duplicates, never losses) with a warning; a line of analytics.jsonl that is not a JSON
// object (cut off by a crash) is skipped. A folder that cannot be written logs one error
// and the game goes on without analytics.
//
// Initialize and ProgressionEvent are called from the frame loop's thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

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
};

// The SDK the game reports to; null (events dropped) until the app installs one. The
// caller keeps ownership and uninstalls it (nullptr) before destroying it.
void SetAnalyticsSdk(AnalyticsSdk* sdk);
AnalyticsSdk* CurrentAnalyticsSdk();

// One event as a single JSON line (no newline); `isoTime` is written as given.
std::string ProgressionJson(std::string_view isoTime, ProgressionStatus status,
                            std::string_view progression01, std::string_view progression02,
                            std::string_view progression03, std::optional<int> score);
// Now, UTC, millisecond precision: "2024-05-01T12:00:00.125Z".
std::string UtcTimestamp();

struct FileAnalyticsOptions {
    std::filesystem::path dataDir;  // where analytics.jsonl and analytics.sent live
    std::string collectorUrl;       // empty: the file only
    double retryDelaySeconds = 2;   // first wait after a failed delivery; doubles each time
    double maxRetryDelaySeconds = 120;
    long connectTimeoutMs = 5000;
    long requestTimeoutMs = 15000;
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

    bool Initialized() const { return initialized_; }
    std::filesystem::path FilePath() const { return options_.dataDir / kFileName; }
    std::filesystem::path SentPath() const { return options_.dataDir / kSentName; }
    // Bytes of analytics.jsonl the collector has accepted (or skipped as refused).
    uint64_t DeliveredBytes() const { return delivered_.load(); }

private:
    bool OpenFile();
    void DeliveryLoop();
    uint64_t LoadSentMark();
    void SaveSentMark(uint64_t offset);

    FileAnalyticsOptions options_;
    bool initialized_ = false;
    std::FILE* file_ = nullptr;
    bool fileFailed_ = false;

    // Shared with the delivery worker.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool newEvents_ = true;  // the worker looks at the file once at start
    bool stop_ = false;
    std::atomic<uint64_t> delivered_{0};
    std::thread worker_;
};

}  // namespace tints
