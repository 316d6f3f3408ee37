/*
 * Checks how numbers become log text, what a capture collects, and how sinks are added, called and
 * removed. Sinks outlive the statement that adds them, and the lambdas here hold references to
 * test locals, so each must be removed before its test returns. Captures are bounded by scope
 * instead.
 */
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace tints {
namespace {

// Eight digits are one too many: 12345678 rounds to 1.234568e+07, while 1234567 still prints
// plainly.
TEST(LogNum, GeneralFormatWithSevenSignificantDigits) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.16, "0.16"},
        {-2.5, "-2.5"},
        {1e-05, "1e-05"},
        {1234567, "1234567"},
        {12345678, "1.234568e+07"},
        {0.1f, "0.1"},  // a float widened to double must not show its binary tail
        {2.5f, "2.5"},
        {100, "100"},
        {-0.0, "0"},
        {0.0001, "0.0001"},
        {1.0 / 3.0, "0.3333333"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(Num(c.value), c.text) << "value " << c.value;
}

TEST(LogNum, WholeNumbersPrintInFull) {
    // An int argument keeps all eight digits, unlike the same value passed as a double above.
    EXPECT_EQ(Num(12345678), "12345678");
    EXPECT_EQ(Num(-3), "-3");
    EXPECT_EQ(Num(size_t{0}), "0");
}

TEST(LogCapture, CollectsLinesWithLevelsOnlyWhileAlive) {
    Log::Info("before any capture");
    {
        LogCapture capture;
        Log::Info("spRoad: " + Num(-10.0f) + " - Road");
        Log::Warning("Wrong Obstacle Name: x");
        Log::Error("rewardCol: BUG ball");
        // Asserted rather than expected, because the next check indexes the second line.
        ASSERT_EQ(capture.Lines().size(), 3u);
        EXPECT_EQ(capture.Lines()[1].first, LogLevel::Warning);
        EXPECT_TRUE(capture.Contains("Obstacle Name"));
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "rewardCol"));
        // Level and text must match on the same line: an info line exists, but "rewardCol" is only
        // in the error.
        EXPECT_FALSE(capture.Contains(LogLevel::Info, "rewardCol"));
        EXPECT_FALSE(capture.Contains("before any capture"));
        EXPECT_EQ(capture.Text(),
                  "[info] spRoad: -10 - Road\n"
                  "[warning] Wrong Obstacle Name: x\n"
                  "[error] rewardCol: BUG ball\n");
    }
    LogCapture later;
    EXPECT_TRUE(later.Lines().empty());
}

TEST(LogSinks, RunInOrderAndStopAfterRemoval) {
    std::string order;
    const int a = Log::AddSink([&](LogLevel, std::string_view t) { order += "a:" + std::string(t) + ";"; });
    const int b = Log::AddSink([&](LogLevel, std::string_view t) { order += "b:" + std::string(t) + ";"; });
    Log::Info("1");
    Log::RemoveSink(a);
    Log::Info("2");
    Log::RemoveSink(b);
    Log::RemoveSink(b);  // twice is harmless
    Log::Info("3");
    EXPECT_EQ(order, "a:1;b:1;b:2;");
}

TEST(LogSinks, SinkMayLogAndRemoveItselfWhileRunning) {
    LogCapture capture;
    // Captured by reference, since the id is known only after AddSink returns, yet the sink needs
    // it when it runs.
    int id = 0;
    int calls = 0;
    id = Log::AddSink([&](LogLevel, std::string_view text) {
        ++calls;
        // The nested line fails this test, so the recursion ends one level down.
        if (text == "trigger") {
            Log::Info("from inside a sink");
            Log::RemoveSink(id);
            (void)Log::AddSink(nullptr);  // an empty sink is ignored
        }
    });
    Log::Info("trigger");
    Log::Info("after");
    EXPECT_EQ(calls, 2);  // "trigger" and the nested line, not "after"
    EXPECT_EQ(capture.Text(), "[info] trigger\n[info] from inside a sink\n[info] after\n");
}

TEST(LogSinks, LinesFromSeveralThreadsArriveWhole) {
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Copies t, which the loop goes on changing while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) Log::Info("thread " + Num(t) + " line " + Num(i));
        });
    }
    // Joining first means no thread is still logging when the lines are read.
    for (auto& th : threads) th.join();
    ASSERT_EQ(capture.Lines().size(), 800u);
    // Searching back from position 0 makes this a prefix test; order between threads is left open.
    for (const auto& line : capture.Lines()) EXPECT_EQ(line.second.rfind("thread ", 0), 0u);
}

}  // namespace
}  // namespace tints
