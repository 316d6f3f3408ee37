#pragma once
// The engine log: three levels, any number of sinks, and the number format of every log line.
//
// Without a sink nothing is printed; the app adds a console sink, tests add a LogCapture.
// Safe to call from any thread: sinks run one line at a time, on the caller's thread, in
// the order they were added. A sink may log or add/remove sinks (a sink added during a
// line sees the next line).

#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tints {

enum class LogLevel { Info, Warning, Error };

// "info", "warning", "error".
const char* LevelName(LogLevel level);

struct Log {
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    // Returns an id for RemoveSink; ids are never reused.
    [[nodiscard]] static int AddSink(Sink sink);
    // Unknown ids are ignored.
    static void RemoveSink(int id);
    // Some sink is installed. Callers that join many strings for a line (the track
    // build writes hundreds) check this first, so a run without a log pays nothing.
    static bool Listening();

    // "[warning] text": the form used by LogCapture::Text and the console.
    static std::string FormatLine(LogLevel level, std::string_view text);
};

// A number as log lines show it: general format, at most 7 significant digits, no trailing
// zeros ("0.16", "-2.5", "1e-05", "1234567", "1.234568e+07"); -0 is "0"; "NaN",
// "Infinity", "-Infinity". Floats are widened first, so 0.1f is "0.1".
std::string Num(double v);
// Whole numbers in full: a count of 12345678 stays readable.
template <std::integral T>
std::string Num(T v) {
    return std::to_string(v);
}

// Collects every log line written while it is alive (for tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::pair<LogLevel, std::string>>& Lines() const { return lines_; }
    // True when some line contains `part`.
    bool Contains(std::string_view part) const;
    // True when some line of that level contains `part`.
    bool Contains(LogLevel level, std::string_view part) const;
    // One "[level] text" per line, each ending in '\n'.
    std::string Text() const;
    void Clear() { lines_.clear(); }

private:
    std::vector<std::pair<LogLevel, std::string>> lines_;
    int sinkId_ = 0;
};

}  // namespace tints
