#include "platform/Log.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace tints {

namespace {

struct SinkEntry {
    int id;
    // Shared so that a running sink survives the list growing or its own removal.
    std::shared_ptr<Log::Sink> sink;
    bool removed = false;
};

struct Registry {
    // Recursive: a sink may log or change the sink list.
    std::recursive_mutex mutex;
    std::vector<SinkEntry> sinks;
    int nextId = 1;
    int dispatchDepth = 0;
    bool needsCompaction = false;
};

// Never destroyed, so statics and threads that log during process exit stay safe.
Registry& TheRegistry() {
    static Registry* registry = new Registry();
    return *registry;
}

}  // namespace

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

void Log::Write(LogLevel level, std::string_view text) {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    ++r.dispatchDepth;
    // A fixed count: sinks added meanwhile wait for the next line. Removed ones are only
    // flagged until the outermost dispatch ends, so indices stay put.
    const size_t count = r.sinks.size();
    for (size_t i = 0; i < count; ++i) {
        if (r.sinks[i].removed) continue;
        std::shared_ptr<Sink> sink = r.sinks[i].sink;
        (*sink)(level, text);
    }
    if (--r.dispatchDepth == 0 && r.needsCompaction) {
        std::erase_if(r.sinks, [](const SinkEntry& e) { return e.removed; });
        r.needsCompaction = false;
    }
}

namespace {
std::atomic<int> g_sinkCount{0};
}

bool Log::Listening() { return g_sinkCount.load(std::memory_order_relaxed) > 0; }

int Log::AddSink(Sink sink) {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    const int id = r.nextId++;
    if (sink) {
        r.sinks.push_back(SinkEntry{id, std::make_shared<Sink>(std::move(sink))});
        g_sinkCount.fetch_add(1, std::memory_order_relaxed);
    }
    return id;
}

void Log::RemoveSink(int id) {
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    for (size_t i = 0; i < r.sinks.size(); ++i) {
        if (r.sinks[i].id != id || r.sinks[i].removed) continue;
        g_sinkCount.fetch_sub(1, std::memory_order_relaxed);
        if (r.dispatchDepth > 0) {
            r.sinks[i].removed = true;
            r.needsCompaction = true;
        } else {
            r.sinks.erase(r.sinks.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

std::string Log::FormatLine(LogLevel level, std::string_view text) {
    std::string line;
    line.reserve(text.size() + 10);
    line += '[';
    line += LevelName(level);
    line += "] ";
    line += text;
    return line;
}

std::string Num(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return "0";  // also -0
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%.7g", v);
    std::string s(buf, n > 0 ? static_cast<size_t>(n) : 0);
    // A process that switched to a locale with a decimal comma must not change the logs.
    for (char& c : s) {
        if (c == ',') c = '.';
    }
    return s;
}

LogCapture::LogCapture() {
    sinkId_ = Log::AddSink(
        [this](LogLevel level, std::string_view text) { lines_.emplace_back(level, std::string(text)); });
}

LogCapture::~LogCapture() { Log::RemoveSink(sinkId_); }

bool LogCapture::Contains(std::string_view part) const {
    for (const auto& line : lines_) {
        if (line.second.find(part) != std::string::npos) return true;
    }
    return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view part) const {
    for (const auto& line : lines_) {
        if (line.first == level && line.second.find(part) != std::string::npos) return true;
    }
    return false;
}

std::string LogCapture::Text() const {
    std::string text;
    for (const auto& line : lines_) {
        text += Log::FormatLine(line.first, line.second);
        text += '\n';
    }
    return text;
}

}  // namespace tints
