#include "platform/Analytics.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <fstream>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/Http.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Threads.h"

namespace tints {

namespace {

std::atomic<AnalyticsSdk*> g_sdk{nullptr};

void AppendField(std::string& out, const char* key, std::string_view value) {
    out += ",\"";
    out += key;
    out += "\":";
    AppendJsonString(out, value);
}

// A line we are willing to hand to the collector: one JSON object, as we write them.
bool LooksLikeEvent(std::string_view line) {
    return line.size() >= 2 && line.front() == '{' && line.back() == '}';
}

constexpr const char* kSentHeader = "tints-analytics-sent";
constexpr size_t kReadChunk = 256 * 1024;

}  // namespace

const char* StatusName(ProgressionStatus status) {
    switch (status) {
        case ProgressionStatus::Start:
            return "start";
        case ProgressionStatus::Complete:
            return "complete";
        case ProgressionStatus::Fail:
            return "fail";
        case ProgressionStatus::Undefined:
            return "undefined";
    }
    return "undefined";
}

void SetAnalyticsSdk(AnalyticsSdk* sdk) { g_sdk.store(sdk); }
AnalyticsSdk* CurrentAnalyticsSdk() { return g_sdk.load(); }

void AppendProgressionJson(std::string& out, std::string_view isoTime, ProgressionStatus status,
                           std::string_view progression01, std::string_view progression02,
                           std::string_view progression03, std::optional<int> score) {
    out += "{\"time\":";
    AppendJsonString(out, isoTime);
    AppendField(out, "status", StatusName(status));
    if (!progression01.empty()) AppendField(out, "progression01", progression01);
    if (!progression02.empty()) AppendField(out, "progression02", progression02);
    if (!progression03.empty()) AppendField(out, "progression03", progression03);
    if (score) {
        char digits[16];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *score);
        out += ",\"score\":";
        out.append(digits, ec == std::errc{} ? end : digits);
    }
    out += '}';
}

void AppendDesignJson(std::string& out, std::string_view isoTime, std::string_view eventId,
                      std::optional<double> value) {
    out += "{\"time\":";
    AppendJsonString(out, isoTime);
    AppendField(out, "event", eventId);
    if (value) {
        out += ",\"value\":";
        out += Num(*value);
    }
    out += '}';
}

std::string_view UtcTimestamp(char (&buf)[32]) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                                static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return {buf, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1))};
}

// ---------------------------------------------------------------- file sink

FileAnalytics::FileAnalytics(FileAnalyticsOptions options) : options_(std::move(options)) {
    enabled_.store(options_.enabled);
    line_.reserve(512);
    shortDelay_ = options_.retryDelaySeconds;
    longDelay_ = options_.refusedDelaySeconds;
    if (options_.collectorUrl.empty()) return;
    delivering_ = true;
    if (!options_.post) options_.post = &HttpRequest::Post;
    // Without threads (the web) the frame steps delivery through Tick.
    options_.deliverOnThread = options_.deliverOnThread && kHaveThreads;
    if (options_.deliverOnThread) worker_ = std::thread([this] { DeliveryLoop(); });
}

void FileAnalytics::RotateIfFull() {
    const long size = std::ftell(file_);
    if (size < 0 || static_cast<uint64_t>(size) <= options_.maxFileBytes) return;
    namespace fs = std::filesystem;
    std::lock_guard<std::mutex> fileLock(fileMutex_);
    if (!offsetLoaded_) {
        offset_ = LoadSentMark();
        offsetLoaded_ = true;
    }
    // Cut only when the delivered part is worth it: a file held up by undelivered events
    // would otherwise be rewritten for every new one.
    if (offset_ < options_.maxFileBytes / 2 || offset_ > static_cast<uint64_t>(size)) {
        if (!warnedFull_)
            Log::Warning("Analytics: " + FilePath().string() + " holds " + Num(static_cast<uint64_t>(size) - offset_) +
                         " bytes of events not yet delivered; they are kept until a collector takes them");
        warnedFull_ = true;
        return;
    }
    const fs::path path = FilePath();
    fs::path tmp = path;
    tmp += ".tmp";
    fs::path old = path;
    old += ".1";
    bool ok = false;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        if (std::FILE* out = std::fopen(tmp.c_str(), "wb")) {
            ok = std::fseek(in, static_cast<long>(offset_), SEEK_SET) == 0;
            std::vector<char> buf(kReadChunk);
            for (size_t n; ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0;)
                ok = std::fwrite(buf.data(), 1, n, out) == n;
            ok = ok && !std::ferror(in) && std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
            ok = std::fclose(out) == 0 && ok;
        }
        std::fclose(in);
    }
    // The old file stays whole under its new name until the tail has replaced it, and the
    // mark goes to 0 before that: a crash in between sends events twice, never loses one.
    std::error_code ec;
    if (ok) {
        fs::remove(old, ec);
        fs::create_hard_link(path, old, ec);
        ok = SaveSentMark(0);
    }
    if (ok) {
        fs::rename(tmp, path, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(tmp, ec);
        Log::Error("Analytics: cannot rotate " + path.string() + "; it goes on growing");
        return;
    }
    offset_ = 0;
    delivered_.store(0);
    warnedFull_ = false;
    std::fclose(file_);
    file_ = nullptr;
    OpenFile();
}

FileAnalytics::~FileAnalytics() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (file_) std::fclose(file_);
}

void FileAnalytics::Initialize(std::string_view) {
    // Nothing to set up beyond the file, which opens with the first event; the version
    // travels in every event's progression01.
    initialized_ = true;
}

bool FileAnalytics::OpenFile() {
    if (file_) return true;
    std::error_code ec;
    std::filesystem::create_directories(options_.dataDir, ec);
    const std::filesystem::path path = FilePath();
    // A crash in the middle of a line leaves it without its newline: end it, so the next
    // event starts a line of its own and only the cut-off one is unreadable.
    bool needsNewline = false;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        if (std::fseek(in, -1, SEEK_END) == 0) needsNewline = std::fgetc(in) != '\n';
        std::fclose(in);
    }
    file_ = std::fopen(path.c_str(), "ab");
    if (!file_) {
        if (!fileFailed_) Log::Error("Analytics: cannot open " + path.string() + "; events are not recorded");
        fileFailed_ = true;
        return false;
    }
    if (needsNewline) std::fputc('\n', file_);
    fileFailed_ = false;
    return true;
}

void FileAnalytics::ProgressionEvent(ProgressionStatus status, std::string_view progression01,
                                     std::string_view progression02, std::string_view progression03,
                                     std::optional<int> score) {
    if (!enabled_.load()) return;
    char now[32];
    line_.clear();
    AppendProgressionJson(line_, UtcTimestamp(now), status, progression01, progression02, progression03, score);
    WriteLine();
}

void FileAnalytics::DesignEvent(std::string_view eventId, std::optional<double> value) {
    if (!enabled_.load()) return;
    char now[32];
    line_.clear();
    AppendDesignJson(line_, UtcTimestamp(now), eventId, value);
    WriteLine();
}

void FileAnalytics::SetEnabled(bool on) {
    if (enabled_.exchange(on) == on || !delivering_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        newEvents_ = true;
    }
    wake_.notify_all();
}

void FileAnalytics::WriteLine() {
    if (!OpenFile()) return;
    line_ += '\n';
    const bool ok = std::fwrite(line_.data(), 1, line_.size(), file_) == line_.size() && std::fflush(file_) == 0;
    if (!ok) {
        if (!fileFailed_)
            Log::Error("Analytics: cannot write " + FilePath().string() + "; events are not recorded");
        fileFailed_ = true;
        std::fclose(file_);  // reopened with the next event: a full disk may have room again
        file_ = nullptr;
        return;
    }
    RotateIfFull();
    if (!file_) return;
    if (delivering_) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            newEvents_ = true;
        }
        wake_.notify_all();
    }
}

// ---------------------------------------------------------------- delivery

uint64_t FileAnalytics::LoadSentMark() {
    std::ifstream in(SentPath());
    if (!in) return 0;  // nothing delivered yet
    std::string header;
    long long offset = -1;
    if (!(in >> header >> offset) || header != kSentHeader || offset < 0) {
        Log::Warning("Analytics: " + SentPath().string() +
                     " is damaged; delivering every recorded event again");
        return 0;
    }
    return static_cast<uint64_t>(offset);
}

bool FileAnalytics::SaveSentMark(uint64_t offset) {
    const std::filesystem::path path = SentPath();
    std::filesystem::path temp = path;
    temp += ".tmp";
    bool ok = false;
    if (std::FILE* f = std::fopen(temp.c_str(), "wb")) {
        const std::string text = std::string(kSentHeader) + " " + std::to_string(offset) + "\n";
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
        ok = std::fclose(f) == 0 && ok;
    }
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, path, ec);
    if (!ok || ec) {
        Log::Error("Analytics: cannot write " + path.string() + "; delivered events may be sent again");
        return false;
    }
    return true;
}

namespace {

struct Batch {
    std::string body;  // the events, one per line
    size_t events = 0;
    uint64_t bytes = 0;  // bytes of the file this batch covers, skipped lines included
    size_t skipped = 0;
};

// Up to kMaxBatch complete lines after `offset`. A line still being written has no
// newline yet and waits for the next look.
Batch ReadBatch(const std::filesystem::path& path, uint64_t offset, bool& shrunk, std::vector<char>& buf) {
    Batch b;
    shrunk = false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return b;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    if (size >= 0 && static_cast<uint64_t>(size) < offset) {
        shrunk = true;
        std::fclose(f);
        return b;
    }
    buf.resize(kReadChunk);
    std::fseek(f, static_cast<long>(offset), SEEK_SET);
    const size_t n = std::fread(buf.data(), 1, buf.size(), f);
    std::fclose(f);
    size_t start = 0;
    for (size_t i = 0; i < n && b.events < FileAnalytics::kMaxBatch; ++i) {
        if (buf[i] != '\n') continue;
        std::string_view line(buf.data() + start, i - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (LooksLikeEvent(line)) {
            b.body.append(line);
            b.body += '\n';
            ++b.events;
        } else if (!line.empty()) {
            ++b.skipped;
        }
        b.bytes += i + 1 - start;
        start = i + 1;
    }
    // A full chunk without one newline is no event of ours: step over it.
    if (b.bytes == 0 && n == buf.size()) {
        b.bytes = n;
        b.skipped = 1;
    }
    return b;
}

// Why a batch is still waiting; each is logged once per run.
enum class Failure { None, Network, Busy, Redirect, Refused };

const char* FailureName(Failure f) {
    switch (f) {
        case Failure::Network:
            return "no answer";
        case Failure::Busy:
            return "the collector is busy or failing";
        case Failure::Redirect:
            return "a redirect a POST does not follow";
        case Failure::Refused:
            return "the collector refuses the events";
        case Failure::None:
            break;
    }
    return "";
}

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void FileAnalytics::DeliveryLoop() {
    for (;;) {
        const double now = SteadySeconds();
        const Wake wake = Step(now);
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_) return;
        switch (wake) {
            case Wake::Now:
                break;
            case Wake::Answer:
                // A request has no signal of its own; a short poll costs nothing beside it.
                wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop_; });
                break;
            case Wake::Retry:
                wake_.wait_for(lock, std::chrono::duration<double>(retryAt_ - now), [this] { return stop_; });
                break;
            case Wake::Events:
                wake_.wait(lock, [this] { return stop_ || (newEvents_ && enabled_.load()); });
                break;
        }
    }
}

void FileAnalytics::Tick() {
    if (delivering_ && !options_.deliverOnThread) StepDelivery(SteadySeconds());
}

void FileAnalytics::StepDelivery(double nowSeconds) {
    if (!delivering_ || options_.deliverOnThread) return;
    // A few steps at most: a batch answered at once may be followed by the next, but a
    // frame never spins on a collector that fails without delay.
    for (int i = 0; i < 8 && Step(nowSeconds) == Wake::Now; ++i) {
    }
}

FileAnalytics::Wake FileAnalytics::Step(double now) {
    if (!started_) {
        std::lock_guard<std::mutex> fileLock(fileMutex_);
        if (!offsetLoaded_) {
            offset_ = LoadSentMark();
            offsetLoaded_ = true;
        }
        delivered_.store(offset_);
        started_ = true;
    }
    switch (phase_) {
        case Phase::Sending:
            return request_->IsDone() ? FinishBatch(now) : Wake::Answer;
        case Phase::Waiting:
            if (now < retryAt_) return Wake::Retry;
            phase_ = Phase::Look;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                newEvents_ = true;  // the batch that failed is still there
            }
            return Wake::Now;
        case Phase::Look:
            break;
    }
    {
        // Nothing leaves while analytics is off; SetEnabled looks again.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!enabled_.load() || !newEvents_) return Wake::Events;
        newEvents_ = false;
    }
    StartBatch();
    if (phase_ != Phase::Sending) return Wake::Now;
    return request_->IsDone() ? Wake::Now : Wake::Answer;
}

void FileAnalytics::StartBatch() {
    bool shrunk = false;
    Batch batch;
    {
        std::lock_guard<std::mutex> fileLock(fileMutex_);
        batch = ReadBatch(FilePath(), offset_, shrunk, readBuffer_);
        if (shrunk) {
            offset_ = 0;
            SaveSentMark(0);
            delivered_.store(0);
        }
    }
    if (shrunk) {
        Log::Warning("Analytics: " + FilePath().string() + " is shorter than what was delivered; starting over");
        std::lock_guard<std::mutex> lock(mutex_);
        newEvents_ = true;
        return;
    }
    if (batch.skipped > 0)
        Log::Warning("Analytics: skipped " + Num(batch.skipped) + " unreadable line(s) of " + FilePath().string());
    if (batch.bytes == 0) return;  // up to date: wait for the next event
    if (batch.events == 0) {
        Delivered(batch.bytes);  // only lines nobody can read: step over them
        return;
    }
    HttpOptions http;
    http.connectTimeoutMs = options_.connectTimeoutMs;
    http.totalTimeoutMs = options_.requestTimeoutMs;
    request_ = options_.post(options_.collectorUrl, std::move(batch.body), "application/x-ndjson", http);
    requestBytes_ = batch.bytes;
    phase_ = Phase::Sending;
}

FileAnalytics::Wake FileAnalytics::FinishBatch(double now) {
    const HttpRequest& r = *request_;
    const long code = r.ResponseCode();
    // Only a 2xx answer delivers: anything else keeps the batch for a later try.
    Failure failure = Failure::None;
    std::string why;
    if (r.IsNetworkError()) {
        failure = Failure::Network;
        why = r.Error();
    } else if (code < 200 || code >= 300) {
        why = "HTTP " + Num(code);
        if (code >= 500 || code == 408 || code == 429) failure = Failure::Busy;
        else if (code >= 300 && code < 400) failure = Failure::Redirect;
        else failure = Failure::Refused;
    }
    request_.reset();
    if (failure == Failure::None) {
        phase_ = Phase::Look;
        Delivered(requestBytes_);
        return Wake::Now;
    }
    const bool isLong = failure == Failure::Redirect || failure == Failure::Refused;
    double& delay = isLong ? longDelay_ : shortDelay_;
    if (!warned_[static_cast<int>(failure)])
        Log::Warning("Analytics: cannot deliver to " + options_.collectorUrl + " (" + why + ": " +
                     FailureName(failure) + "); the events are kept, retrying in " + Num(delay) +
                     " s (or at the next start)");
    warned_[static_cast<int>(failure)] = true;
    retryAt_ = now + delay;
    delay = std::min(delay * 2, isLong ? options_.maxRefusedDelaySeconds : options_.maxRetryDelaySeconds);
    phase_ = Phase::Waiting;
    return Wake::Retry;
}

void FileAnalytics::Delivered(uint64_t bytes) {
    shortDelay_ = options_.retryDelaySeconds;
    longDelay_ = options_.refusedDelaySeconds;
    {
        // A rotation meanwhile cut exactly the delivered part off the front, so the
        // batch now starts at the (new) offset all the same.
        std::lock_guard<std::mutex> fileLock(fileMutex_);
        offset_ += bytes;
        SaveSentMark(offset_);
        delivered_.store(offset_);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    newEvents_ = true;  // there may be more than one batch waiting
}

}  // namespace tints
