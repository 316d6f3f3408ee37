// The command line: flags, the finger script, the JSON files and headless runs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/CommandLine.h"
#include "app/FingerScript.h"
#include "app/GameSetup.h"
#include "app/HeadlessRunner.h"
#include "platform/Json.h"
#include "app/RunSession.h"
#include "app/Trace.h"
#include "app/TrackDump.h"
#include "ads/AdsDisplay.h"
#include "content/DefaultScene.h"
#include "content/LevelAssets.h"
#include "game/GameManager.h"
#include "game/TextUtil.h"
#include "platform/AdSdk.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/PreferenceStore.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "support/FixtureScene.h"

namespace tints {
namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------------ helpers

ParseResult Parse(std::vector<std::string> args) { return ParseCommandLine(args); }

// The read's own result is not looked at here, so callers judge a file by the text that comes
// back, for example by comparing it whole or searching it.
std::string ReadAll(const fs::path& p) {
    std::string s;
    ReadTextFile(p.string(), s);
    return s;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete before the next line runs. Binary mode keeps every '\n' as one byte, which the byte
// counts and CRLF cases need.
void WriteAll(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A newline at the end adds no extra empty line: "a\nb\n" gives two entries, "a\n\nb" gives three
// with an empty one in the middle, and empty text gives none. The frame counts taken from traces
// rely on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Owns one folder under the system's temporary directory for as long as the object lives. Declare
// it before anything that keeps files open in it, since locals are destroyed in reverse order and
// the folder goes with this one.
class TempDir {
public:
    TempDir() {
        // The process id keeps test programs that run side by side apart, and the counter keeps
        // apart several folders made by one process, so the first here ends in "-0" and the next
        // in "-1".
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("tints-app-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids come round again, so a folder left by a killed earlier run may carry the
        // same name. It is emptied first, or a test could read that run's files as its own.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload reports failure instead of throwing. An exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Only joins the names and creates nothing, so tests also use it to name files and folders
    // that must not exist.
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A strict reader of the JSON the writer makes, so tests check documents, not substrings.
struct JsonValue {
    using Array = std::vector<JsonValue>;
    using Object = std::vector<std::pair<std::string, JsonValue>>;
    // The first alternative is what a default-constructed value holds, so a fresh JsonValue is a
    // JSON null. Objects are vectors of pairs, which keeps the members in document order and keeps
    // duplicate keys instead of merging them.
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> v;

    // An absent key gives a shared null instead of an error, so a following Num() or Str() throws
    // std::bad_variant_access at the point of use. Indexing a value that is not an object throws
    // the same way. With duplicate keys the first one is returned.
    const JsonValue& operator[](const std::string& key) const {
        static const JsonValue missing;
        for (const auto& [k, val] : std::get<Object>(v))
            if (k == key) return val;
        return missing;
    }
    // Throws std::out_of_range past the end, so a document with too few elements stops the test
    // instead of reading beyond the array.
    const JsonValue& operator[](size_t i) const { return std::get<Array>(v).at(i); }
    // Tells an absent key from one that is present with the value null, which operator[] cannot do
    // as both come back as null.
    bool Has(const std::string& key) const {
        for (const auto& kv : std::get<Object>(v))
            if (kv.first == key) return true;
        return false;
    }
    // The typed readers do not convert: Num() on a bool or a string throws instead of giving some
    // number, so a field written with the wrong type is noticed.
    double Num() const { return std::get<double>(v); }
    const std::string& Str() const { return std::get<std::string>(v); }
    bool Bool() const { return std::get<bool>(v); }
    const Array& Arr() const { return std::get<Array>(v); }
    const Object& Obj() const { return std::get<Object>(v); }
};

// A recursive-descent parser over one string with a single cursor, i_. Each method that succeeds
// leaves the cursor just behind what it read, and a failure is passed straight up to Parse without
// trying another reading. Only Lit is used to probe, and it leaves the cursor alone when it does
// not match.
class JsonReader {
public:
    // False on anything that is not exactly one JSON value (whitespace around allowed).
    static bool Parse(const std::string& text, JsonValue& out) {
        // The reader refers to the caller's text and does not outlive this call.
        JsonReader r(text);
        r.Ws();
        if (!r.Value(out)) return false;
        r.Ws();
        // Success needs the cursor at the very end, so "[1] 2" is refused although "[1]" alone is
        // a good value. The same check catches "01": the number ends after the 0 and the 1 is left
        // over.
        return r.i_ == text.size();
    }

private:
    // Private so that Parse is the one place a reader is made; it holds a reference, and the text
    // has to stay alive as long as the reader does.
    explicit JsonReader(const std::string& s) : s_(s) {}
    void Ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
    }
    // Matches a fixed word at the cursor. On a mismatch the cursor stays put, so Value can try the
    // next word and then a number from the same place.
    bool Lit(const char* w) {
        const size_t n = std::strlen(w);
        // compare cuts the length to what remains of the text, so "tr" at the end simply differs
        // from "true" and nothing is read past the end.
        if (s_.compare(i_, n, w) != 0) return false;
        i_ += n;
        return true;
    }
    // Appends the decoded text to out, so callers pass an empty string. Bytes of 0x80 and above
    // are copied as they stand; whether they form valid UTF-8 is not checked here.
    bool String(std::string& out) {
        // At the end of the text the index equals size(), where std::string yields a null
        // character, so a missing string fails this test like any other wrong character.
        if (s_[i_] != '"') return false;
        ++i_;
        while (i_ < s_.size() && s_[i_] != '"') {
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c < 0x20) return false;  // raw control bytes are not JSON
            if (c != '\\') {
                out += static_cast<char>(c);
                ++i_;
                continue;
            }
            // A backslash as the last byte has nothing to escape, so the string is refused before
            // the next byte is fetched.
            if (++i_ >= s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    if (i_ + 4 > s_.size()) return false;
                    const unsigned cp = std::stoul(s_.substr(i_, 4), nullptr, 16);
                    i_ += 4;
                    if (cp < 0x80) {
                        out += static_cast<char>(cp);
                    } else if (cp < 0x800) {
                        out += static_cast<char>(0xc0 | (cp >> 6));
                        out += static_cast<char>(0x80 | (cp & 0x3f));
                    } else {
                        out += static_cast<char>(0xe0 | (cp >> 12));
                        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
                        out += static_cast<char>(0x80 | (cp & 0x3f));
                    }
                    break;
                }
                // JSON knows no other escapes, so something like \x or \0 from the writer makes
                // the document invalid instead of being passed through.
                default: return false;
            }
        }
        // The loop also ends when the text runs out, and that means the closing quote never came.
        if (i_ >= s_.size()) return false;
        ++i_;
        return true;
    }
    // Reads any one value at the cursor, calling itself for the members of objects and arrays. The
    // result is put into out only once the value is complete, so after a failure out still holds
    // what it held before.
    bool Value(JsonValue& out) {
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '{') {
            ++i_;
            JsonValue::Object obj;
            Ws();
            // The empty object is settled before the loop, because inside it a key is required.
            // That is also what refuses a trailing comma: after the comma in {"a":1,} the loop
            // looks for a key and finds '}'.
            if (s_[i_] == '}') {
                ++i_;
                out.v = std::move(obj);
                return true;
            }
            for (;;) {
                Ws();
                std::string key;
                if (!String(key)) return false;
                Ws();
                // A text that ends here reads as a null character, which is not ':', so a cut-off
                // object fails at once. The cursor moves even then, which does not matter as a
                // failed parse is never resumed.
                if (s_[i_++] != ':') return false;
                Ws();
                JsonValue val;
                if (!Value(val)) return false;
                // Members are added without looking for an equal key, so repeated keys stay
                // visible through Obj() while operator[] gives the first.
                obj.emplace_back(std::move(key), std::move(val));
                Ws();
                if (s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                // After a member only ',' or '}' may follow; a missing comma between two members
                // ends up here and is refused.
                if (s_[i_++] != '}') return false;
                out.v = std::move(obj);
                return true;
            }
        }
        if (c == '[') {
            ++i_;
            JsonValue::Array arr;
            Ws();
            // Handled apart from the loop for the same reason as the empty object: the loop
            // demands a value each time round, so "[]" is good and "[1,]" is not.
            if (s_[i_] == ']') {
                ++i_;
                out.v = std::move(arr);
                return true;
            }
            for (;;) {
                Ws();
                JsonValue val;
                if (!Value(val)) return false;
                arr.push_back(std::move(val));
                Ws();
                if (s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                if (s_[i_++] != ']') return false;
                out.v = std::move(arr);
                return true;
            }
        }
        if (c == '"') {
            std::string str;
            if (!String(str)) return false;
            out.v = std::move(str);
            return true;
        }
        // The comma expression stores the value and then returns true. A longer word such as
        // "trueish" matches here too, but the rest of it is left behind and makes the enclosing
        // array, object or Parse fail.
        if (Lit("true")) return out.v = true, true;
        if (Lit("false")) return out.v = false, true;
        if (Lit("null")) return out.v = nullptr, true;
        // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
        const size_t start = i_;
        // From here the text is checked by hand against the grammar above before strtod sees it,
        // since strtod alone would also take forms JSON forbids, such as "+1", ".5", "0x10", "inf"
        // and "nan".
        if (s_[i_] == '-') ++i_;
        if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
        // A leading zero stands alone, so the digits loop is skipped after it and "012" stops at
        // the 0.
        if (s_[i_] == '0') {
            ++i_;
        } else {
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        }
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            // A point needs at least one digit after it: "1." is refused, "1.0" is not.
            if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            // The same holds for the exponent, with or without a sign: "1e" and "1e+" are refused
            // and "1e-05" passes.
            if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        }
        // Only the checked stretch is converted, so strtod cannot run on into the characters that
        // follow the number.
        out.v = std::strtod(s_.substr(start, i_ - start).c_str(), nullptr);
        return true;
    }

    // A reference, not a copy, so the reader is tied to the lifetime of the text given to Parse.
    const std::string& s_;
    // Index of the next unread byte. It may equal the size of the text, which stands for the end.
    size_t i_ = 0;
};

// A parse failure is recorded as a test failure, but the function still returns, and then with a
// null value. The caller's next lookup into it throws, which ends that test. The message is cut to
// 400 characters because a trace or dump can be very long.
JsonValue ParseJson(const std::string& text) {
    JsonValue v;
    EXPECT_TRUE(JsonReader::Parse(text, v)) << "not JSON: " << text.substr(0, 400);
    return v;
}

// ------------------------------------------------------------ command line

TEST(CommandLine, GoodArgumentsSetTheirOptions) {
    // Each row pairs a command line with a predicate on the options it must give, so a row can
    // check one field or several that belong together.
    struct Case {
        std::vector<std::string> args;
        std::function<bool(const Options&)> holds;
    };
    const Case cases[] = {
        {{}, [](const Options& o) {
             // The values without any flag. The frame time is compared exactly, which works
             // because the expected side is the same float division, 1.0f / 30.0f.
             return o.command == Command::Play && !o.headless && o.level == -1 && o.seed == 1 &&
                    o.dt == 1.0f / 30.0f && o.seconds == -1 && o.dataDir.empty() && o.logFile.empty() &&
                    o.windowWidth == 540 && o.windowHeight == 960 && o.fps == 0 && !o.noAds;
         }},
        {{"--headless", "--level", "3"}, [](const Options& o) { return o.headless && o.level == 3; }},
        {{"--level=7"}, [](const Options& o) { return o.level == 7; }},
        {{"--headless", "--passes", "5"}, [](const Options& o) { return o.passes == 5; }},
        {{"--dt", "1/60"}, [](const Options& o) { return o.dt == 1.0f / 60.0f; }},
        {{"--dt", "0.05"}, [](const Options& o) { return o.dt == 0.05f; }},
        {{"--seconds", "2.5"}, [](const Options& o) { return o.seconds == 2.5; }},
        {{"--seed", "18446744073709551615"}, [](const Options& o) { return o.seed == UINT64_MAX; }},
        {{"--seed", "0"}, [](const Options& o) { return o.seed == 0; }},
        {{"--levels", "l.txt", "--after-seq", "a.txt", "--data-dir", "d"},
         [](const Options& o) { return o.levelsFile == "l.txt" && o.afterSeqFile == "a.txt" && o.dataDir == "d"; }},
        {{"--input", "f.txt", "--log", "-", "--dump-track", "t.json", "--trace", "tr.jsonl"},
         [](const Options& o) {
             // A lone "-" is accepted as the value of --log, although other words that begin with
             // a dash are read as flags.
             return o.inputFile == "f.txt" && o.logFile == "-" && o.dumpTrackFile == "t.json" &&
                    o.traceFile == "tr.jsonl";
         }},
        {{"--window", "800x600", "--fps", "60", "--show-fps", "--frame-log", "f.log"},
         [](const Options& o) {
             // One word sets both window sides, 800 wide and 600 high, and must not disturb the
             // flags next to it.
             return o.windowWidth == 800 && o.windowHeight == 600 && o.fps == 60 && o.showFps && o.frameLogFile == "f.log";
         }},
        {{"--safe-area", "47,34"},
         [](const Options& o) { return o.safeTop == 47 && o.safeBottom == 34 && o.safeLeft == 0 && o.safeRight == 0; }},
        {{"--safe-area=0,21,47,44"},
         [](const Options& o) { return o.safeTop == 0 && o.safeBottom == 21 && o.safeLeft == 47 && o.safeRight == 44; }},
        {{"--screenshot", "s.png", "--at", "4"},
         [](const Options& o) { return o.screenshotFile == "s.png" && o.screenshotAt == 4; }},
        {{"--ads-config", "file:///a/ads.txt", "--ad-server", "http://127.0.0.1:8080", "--analytics-url",
          "https://c.example/e", "--no-ads"},
         [](const Options& o) {
             // All three addresses are given in one command line, so a value stored under the
             // wrong option would show.
             return o.adsConfigUrl == "file:///a/ads.txt" && o.adServerUrl == "http://127.0.0.1:8080" &&
                    o.analyticsUrl == "https://c.example/e" && o.noAds;
         }},
        {{"--ads-config", "assets/ads_config.txt"}, [](const Options& o) { return o.adsConfigUrl == "assets/ads_config.txt"; }},
        {{}, [](const Options& o) { return !o.adServerUrl && o.adsConfigUrl.empty() && o.analyticsUrl.empty(); }},
        {{"--ad-server", ""}, [](const Options& o) { return o.adServerUrl == std::string(); }},
        {{"--ad-server="}, [](const Options& o) { return o.adServerUrl == std::string(); }},
        {{"--help"}, [](const Options& o) { return o.command == Command::Help; }},
        {{"-h"}, [](const Options& o) { return o.command == Command::Help; }},
        {{"solve", "--level", "3", "--out", "x.txt"},
         [](const Options& o) {
             // After a subcommand the words are handed on as they came. "--level 3" lands in
             // commandArgs here and is not read as the game's own --level.
             return o.command == Command::Solve && o.commandArgs == std::vector<std::string>{"--level", "3", "--out", "x.txt"};
         }},
        {{"verify"}, [](const Options& o) { return o.command == Command::Verify && o.commandArgs.empty(); }},
    };
    for (const Case& c : cases) {
        std::string joined;
        // Only for failure messages: it shows which command line a failing row had.
        for (const auto& a : c.args) joined += a + " ";
        const ParseResult r = Parse(c.args);
        // ASSERT and not EXPECT, since the options of a refused command line say nothing worth
        // checking.
        ASSERT_TRUE(r.ok()) << joined << "-> " << r.error;
        EXPECT_TRUE(c.holds(r.options)) << joined;
    }
}

// The messages are part of what users see, so each row fixes the wording that names the flag and
// the offending value.
TEST(CommandLine, BadArgumentsNameTheFlagAndTheProblem) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Rows sit on the edges of the ranges: 18446744073709551616 is 2^64, one more than the largest
    // seed accepted above, and 99999999999999999999 does not fit 64 bits at all. In "--log --trace
    // t" the word after --log is a flag, so --log must be reported as having no value.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"level"}, "unexpected argument 'level'"},
        {{"--level"}, "--level needs a value"},
        {{"--level="}, "--level needs a value"},
        {{"--log", "--trace", "t"}, "--log needs a value"},
        {{"--level", "0"}, "--level: '0' is not a level number"},
        {{"--level", "abc"}, "--level: 'abc' is not"},
        {{"--level", "2.5"}, "--level: '2.5' is not"},
        {{"--level", "99999999999999999999"}, "--level: '99999999999999999999' is not"},
        {{"--level", "1", "--level", "2"}, "--level is given twice"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--dt", "0"}, "--dt: '0' is not a frame time"},
        {{"--dt", "-0.1"}, "--dt: '-0.1'"},
        {{"--dt", "2"}, "--dt: '2'"},
        {{"--dt", "1/0"}, "--dt: '1/0'"},
        {{"--dt", "nan"}, "--dt: 'nan'"},
        {{"--dt", "1e-30"}, "--dt: '1e-30' is not a frame time from 0.0001"},  // would never end
        {{"--seconds", "0"}, "--seconds: '0'"},
        {{"--seconds", "inf"}, "--seconds: 'inf'"},
        {{"--seconds", "1e400"}, "--seconds: '1e400'"},
        {{"--seed", "-1"}, "--seed: '-1' is not a whole number"},
        {{"--seed", "18446744073709551616"}, "--seed: '18446744073709551616'"},
        {{"--window", "800"}, "--window: '800' is not a size WxH"},
        {{"--window", "10x10"}, "--window: '10x10'"},
        {{"--fps", "0"}, "--fps: '0' is not a frame rate"},
        {{"--at", "-1", "--screenshot", "s.png"}, "--at: '-1'"},
        {{"--screenshot", "s.png"}, "--screenshot needs --at"},
        {{"--at", "3"}, "--at needs --screenshot"},
        {{"--headless", "--screenshot", "s.png", "--at", "1"}, "cannot be used with --headless"},
        {{"--headless", "--frame-log", "f.log"}, "--frame-log needs the window"},
        {{"--passes", "3"}, "--passes needs --headless"},
        {{"--headless", "--passes", "0"}, "--passes: '0' is not a pass count"},
        {{"--safe-area", "47"}, "--safe-area: '47' is not pixel counts T,B or T,B,L,R"},
        {{"--safe-area", "1,2,3"}, "--safe-area: '1,2,3'"},
        {{"--safe-area", "1,2,3,4,5"}, "--safe-area: '1,2,3,4,5'"},
        {{"--safe-area", "-4,0"}, "--safe-area: '-4,0'"},
        {{"--safe-area", "4,"}, "--safe-area: '4,'"},
        {{"--headless", "--safe-area", "47,34"}, "--safe-area needs the window"},
        {{"--ads-config", "ftp://example.com/ads.txt"}, "--ads-config: 'ftp://example.com/ads.txt' is not an http"},
        {{"--ad-server", "example.com"}, "--ad-server: 'example.com' is not an http"},
        {{"--analytics-url", "file:///tmp/x"}, "--analytics-url: 'file:///tmp/x' is not an http"},
        {{"--ad-server"}, "--ad-server needs a value"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        const ParseResult r = Parse(c.args);
        EXPECT_FALSE(r.ok()) << joined;
        // The expected text is a fragment, so a message may say more around it, such as the range
        // allowed, without breaking the row.
        EXPECT_NE(r.error.find(c.message), std::string::npos) << joined << "-> " << r.error;
    }
}

// An explicit --seconds wins in both modes. Without it the headless run gets the default constant
// and the window gets -1, which stands for no limit.
TEST(CommandLine, RunLengthDefaultsToAMinuteHeadlessAndNoLimitInAWindow) {
    EXPECT_EQ(RunSeconds(Parse({"--headless"}).options), kDefaultHeadlessSeconds);
    EXPECT_EQ(RunSeconds(Parse({}).options), -1);
    EXPECT_EQ(RunSeconds(Parse({"--headless", "--seconds", "5"}).options), 5);
    EXPECT_EQ(RunSeconds(Parse({"--seconds", "5"}).options), 5);
}

TEST(CommandLine, HelpListsEveryFlag) {
    const std::string help = UsageText();
    // The flags are searched together with their value names, so "--at S" checks the help's
    // wording for the value too and not only that the flag appears.
    for (const char* flag : {"--headless", "--level N", "--levels FILE", "--after-seq FILE", "--data-dir DIR",
                             "--seed N", "--dt T", "--seconds S", "--input FILE", "--log FILE|-",
                             "--dump-track FILE", "--trace FILE", "--passes N", "--fps N", "--window WxH", "--show-fps",
                             "--frame-log FILE", "--screenshot FILE", "--at S", "--ads-config URL|FILE", "--ad-server URL",
                             "--analytics-url URL", "--no-ads", "--audio-out FILE", "--no-audio", "--help", "click NAME"})
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

// A finger script clicks buttons by name, and a player needs the keys: both are
// documented wherever a user looks, and the list of buttons follows the scene.
TEST(CommandLine, HelpAndReadmeNameEveryKeyAndEveryButtonOfTheScene) {
    // Declared outside the block because the names have to outlive the engine. A set counts a
    // button once even when the searches below reach it by two ways.
    std::set<std::string> buttons;
    {
        // The manager is reached through one process-wide instance. It is reset first so that the
        // one read further down comes from this scene and not from an earlier test.
        GameManager::instance.Reset();
        Engine engine;
        ContentOptions o;
        o.assetsDir = std::string(TINTS_SOURCE_DIR) + "/assets";
        // Ads and analytics are left out, so the list holds the buttons of the game's scene
        // itself.
        o.withAds = false;
        o.withAnalytics = false;
        RegisterGameScene(engine, o);
        // Without a loaded scene there would be nothing to search, so the test stops here.
        ASSERT_TRUE(engine.LoadSceneNow(kGameSceneName));
        // One frame runs before the search, so what the scene sets up in its first frame is in
        // place.
        engine.Frame(1.0f / 30);
        std::vector<Button*> found;
        for (const auto& root : engine.Roots()) root->GetComponentsInChildren(found, true);
        // The game-over screen is searched through the manager's own reference as well, so its
        // buttons count even when the roots do not lead to them.
        if (GameManager* gm = GameManager::instance.Get(); gm && gm->UI_gOver)
            gm->UI_gOver->GetComponentsInChildren(found, true);
        for (Button* b : found) buttons.insert(b->Object().Name());
        // The scene's objects are dropped while the engine still exists; the set holds copies of
        // the names, not pointers into the scene.
        engine.Clear();
    }
    // Guards the loop below, which would pass without checking anything if the search had found no
    // buttons.
    EXPECT_GE(buttons.size(), 3u);
    const std::string help = UsageText();
    const std::string readme = ReadAll(fs::path(TINTS_SOURCE_DIR) / "README.md");
    for (const std::string& name : buttons) {
        EXPECT_NE(help.find(name), std::string::npos) << name << " missing from --help";
        EXPECT_NE(readme.find(name), std::string::npos) << name << " missing from the README";
    }
    for (const char* key : {"Esc", "F11", "Backspace", "Space", "Left", "Right"}) {
        EXPECT_NE(help.find(key), std::string::npos) << key << " missing from --help";
        EXPECT_NE(readme.find(key), std::string::npos) << key << " missing from the README";
    }
}

// ------------------------------------------------------------ finger script

TEST(FingerScriptParse, ReadsEventsSkippingCommentsAndBlankLines) {
    // The text packs in what editors leave behind: a byte order mark before the first '#', a CRLF
    // ending, a tab as separator, spaces around the words, a comment after an event and no newline
    // at the end. None of these may become part of an event.
    const FingerScriptResult r = ParseFingerScript(
        "\xEF\xBB\xBF# warm-up first\n"
        "0.5 down\n"
        "  1   up   # let go\r\n"
        "\n"
        "2.25 tap 0.25 0.75\n"
        "3 click Btn_Watch\n"
        "3\tclick  Big Button  \n"
        "4 down");
    ASSERT_TRUE(r.ok()) << r.error;
    const auto& e = r.script.events;
    // Eight lines give six events: the comment line and the blank line yield none, and the comment
    // behind "up" does not hide its event.
    ASSERT_EQ(e.size(), 6u);
    using K = FingerEvent::Kind;
    EXPECT_EQ(e[0].kind, K::Down);
    EXPECT_EQ(e[0].time, 0.5);
    EXPECT_EQ(e[0].line, 2);
    EXPECT_EQ(e[1].kind, K::Up);
    EXPECT_EQ(e[1].time, 1.0);
    EXPECT_EQ(e[2].kind, K::Tap);
    EXPECT_EQ(e[2].at, (Vec2{0.25f, 0.75f}));
    EXPECT_EQ(e[2].line, 5);
    EXPECT_EQ(e[3].kind, K::Click);
    EXPECT_EQ(e[3].name, "Btn_Watch");
    // The name runs to the end of the line: the space inside it stays and the two behind it are
    // cut off.
    EXPECT_EQ(e[4].name, "Big Button");
    EXPECT_EQ(e[5].time, 4.0);
    // The last line has no newline and must still be read.
    EXPECT_EQ(e[5].line, 8);

    // A script without events is valid and simply has nothing to play.
    EXPECT_TRUE(ParseFingerScript("").ok());
    EXPECT_TRUE(ParseFingerScript("# nothing to do\n\n").ok());
}

// Each row gives the start of the message and the problem apart, because the line number must come
// first while the rest may be worded around the problem.
TEST(FingerScriptParse, MalformedLineIsAnErrorNamingTheLine) {
    struct Case {
        const char* text;
        const char* line;
        const char* problem;
    };
    const Case cases[] = {
        {"1 down\nx up\n", "line 2:", "'x' is not a time"},
        {"-1 down", "line 1:", "'-1' is not a time"},
        {"# c\n\n1 down\n1e400 up", "line 4:", "'1e400' is not a time"},
        {"1 hop", "line 1:", "unknown event 'hop'"},
        {"1 DOWN", "line 1:", "unknown event 'DOWN'"},
        {"1", "line 1:", "no event after the time"},
        {"1 down now", "line 1:", "'down' takes nothing after it"},
        {"1 tap 0.5", "line 1:", "'tap' needs X and Y"},
        {"1 tap 1.5 0.5", "line 1:", "'tap' needs X and Y between 0 and 1"},
        {"1 tap a b", "line 1:", "'tap' needs X and Y"},
        {"1 click", "line 1:", "'click' needs a button name"},
        {"2 down\n1 up", "line 2:", "time 1 comes before the previous event's 2"},
    };
    for (const Case& c : cases) {
        const FingerScriptResult r = ParseFingerScript(c.text);
        EXPECT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error.rfind(c.line, 0), 0u) << c.text << " -> " << r.error;
        EXPECT_NE(r.error.find(c.problem), std::string::npos) << c.text << " -> " << r.error;
        // The good events ahead of the bad line are dropped too. In the first row "1 down" is
        // fine, yet nothing is returned for it.
        EXPECT_TRUE(r.script.events.empty()) << "nothing of a bad script is played";
    }
}

// ------------------------------------------------------------ JSON

TEST(Json, StringsAreEscapedIntoValidJson) {
    struct Case {
        // A std::string and not a char pointer, since one row has a null byte in the middle and
        // needs its length given.
        std::string in;
        const char* out;
    };
    const Case cases[] = {
        {"plain 1(Clone)", "\"plain 1(Clone)\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"a\nb\rc\td\be\ff", "\"a\\nb\\rc\\td\\be\\ff\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x88", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x88\""},  // kept
        {"bad \xFF byte", "\"bad \\ufffd byte\""},
        {"cut \xE2\x82", "\"cut \\ufffd\\ufffd\""},           // sequence cut off at the end
        {"overlong \xC0\xAF", "\"overlong \\ufffd\\ufffd\""},  // '/' written in two bytes
        {"surrogate \xED\xA0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
        {"stray \x80", "\"stray \\ufffd\""},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendJsonString(out, c.in);
        EXPECT_EQ(out, c.out);
        JsonValue v;
        // Comparing with the expected text alone would not show a mistake in the table itself, so
        // the output must also pass the strict reader.
        EXPECT_TRUE(JsonReader::Parse(out, v)) << out;
    }
}

TEST(Json, NumbersAreShortestThatReadBackExactly) {
    struct Case {
        float in;
        const char* out;
    };
    // A float is written with the digits a float needs: 0.1f gives "0.1", where the same value
    // widened to double would need 0.10000000149011612. Negative zero loses its sign, and NaN and
    // infinity become null because JSON has no numbers for them.
    const Case cases[] = {
        {0.1f, "0.1"},         {-2.5f, "-2.5"},   {0.16f, "0.16"}, {100.0f, "100"},
        {1e-5f, "1e-05"},      {12345678.0f, "12345678"}, {-0.0f, "0"},
        {1.0f / 3.0f, "0.33333334"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendJsonNumber(out, c.in);
        EXPECT_EQ(out, c.out);
    }
    // Every float reads back bit for bit, whatever its size.
    for (float f : {3.14159274f, 1e-38f, 3.4e38f, 16777217.0f, 0.0333333351f, 123.456f, -7.77e-7f}) {
        std::string out;
        AppendJsonNumber(out, f);
        EXPECT_EQ(std::strtof(out.c_str(), nullptr), f) << out;
    }
    // Doubles need more digits than floats to read back the same: 5.000000052154064 would come
    // back changed if it were cut to float precision on the way.
    for (double d : {0.1, 1.0 / 3.0, 5.000000052154064, 1e300}) {
        std::string out;
        AppendJsonNumber(out, d);
        EXPECT_EQ(std::strtod(out.c_str(), nullptr), d) << out;
    }
}

// The writer places commas by itself; the calls here never ask for one, and the expected text
// shows where each has to go.
TEST(Json, WriterPlacesCommasAndNestsContainers) {
    JsonWriter w;
    w.BeginObject();
    w.Field("level", 3).Field("name", "a\"b").Field("on", true).Field("speed", 0.16f);
    w.Field("pos", Vec3{1, -2.5f, 0}).Field("jump", Vec2{12, 15.5f});
    w.Key("objects").BeginArray();
    // A line break inside an array comes after the comma that separates two elements, giving
    // "},\n{". The int64_t value covers 64-bit integers beside the plain int of "level".
    w.LineBreak().BeginObject().Field("n", int64_t{1}).EndObject();
    w.LineBreak().BeginObject().EndObject();
    w.BeginArray().EndArray();
    w.Null();
    // A break before the closing bracket adds only the newline. It does not count as an element,
    // so no comma may appear ahead of it.
    w.LineBreak().EndArray();
    w.EndObject();
    EXPECT_TRUE(w.Complete());
    EXPECT_EQ(w.Text(),
              "{\"level\":3,\"name\":\"a\\\"b\",\"on\":true,\"speed\":0.16,\"pos\":[1,-2.5,0],\"jump\":[12,15.5],"
              "\"objects\":[\n{\"n\":1},\n{},[],null\n]}");
    // Parsed for validity only; the exact text has been compared just above.
    ParseJson(w.Text());

    // A cleared writer starts a new document.
    w.Clear();
    // Written at the top level again, so anything left of the old document, such as a pending
    // comma or an open container, would show in the text.
    w.BeginArray().Number(1).Number(2).EndArray();
    EXPECT_EQ(w.Text(), "[1,2]");
}

// ------------------------------------------------------------ small scenes

// Records what the finger did in each frame.
class FingerProbe final : public Behaviour<FingerProbe> {
public:
    // Borrowed from the test, which owns the list. While it is null, Update records nothing.
    std::vector<std::string>* seen = nullptr;
    void Update() override {
        if (!seen) return;
        std::string s;
        if (Input::PointerDown()) s += " down";
        if (Input::PointerUp()) s += " up";
        // Frames with neither a press nor a release leave no entry. The words come in a fixed
        // order, down before up, whatever order they happened in; "held" tells how the finger
        // stood in that frame, as in "3 down held".
        if (!s.empty()) seen->push_back(std::to_string(Time::FrameCount()) + s + (Input::PointerHeld() ? " held" : ""));
    }
};

// Pauses the game at frame 2, as a tutorial prompt does, until the finger goes down.
class Pauser final : public Behaviour<Pauser> {
public:
    // Stays 0 if the finger never woke the game; frames are counted from 1, so 0 cannot be a real
    // answer.
    int resumedAt = 0;
    double resumedGameTime = -1;
    void Update() override {
        if (Time::FrameCount() == 2) Time::SetTimeScale(0);
        // The frame must be later than 2, so a finger that goes down in the very frame of the
        // pause does not lift it.
        if (Time::TimeScale() == 0 && Time::FrameCount() > 2 && Input::PointerDown()) {
            Time::SetTimeScale(1);
            resumedAt = static_cast<int>(Time::FrameCount());
            // Taken at the moment of waking, so a test can see that game time stood still during
            // the pause.
            resumedGameTime = Time::GameTimeExact();
        }
    }
};

// Shows a button at a given frame.
class Shower final : public Behaviour<Shower> {
public:
    Ref<GameObject> target;
    int atFrame = 10;
    void Update() override {
        // Happens during the frame's Update, so whatever acts between frames can see the button
        // only before the next frame.
        if (target && Time::FrameCount() == atFrame) target->SetActive(true);
    }
};

// A script that does not parse is a failure of the test's own text. It is recorded, and the script
// returned then has no events, so nothing is played.
FingerScript Script(const char* text) {
    FingerScriptResult r = ParseFingerScript(text);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.script;
}

// The player goes first in each round because it sets the finger for the frame about to run. It
// gets the same dt as the frame, as it must know which time that frame will reach.
void RunFrames(Engine& engine, FingerPlayer& player, int frames, float dt = 1.0f / 30.0f) {
    for (int i = 0; i < frames; ++i) {
        player.BeforeFrame(engine, dt);
        engine.Frame(dt);
    }
}

TEST(FingerPlayer, EventsLandOnTheFirstFrameThatReachesTheirTime) {
    Engine engine;
    std::vector<std::string> seen;
    GameObject::Create("probe")->AddComponent<FingerProbe>()->seen = &seen;
    // Frame k ends at game time k/30: 0.1 s is frame 3 even though 3 * (float)(1/30) is not
    // exactly 0.1, and events due in the same frame all land in it, in script order.
    FingerPlayer player(Script("0.1 down\n0.2 up\n0.2 down\n1 up\n"));
    RunFrames(engine, player, 40);
    // 0.1, 0.2 and 1 second are frames 3, 6 and 30 at thirty a second. In frame 6 the script lifts
    // the finger and puts it down again, which is why the entry has both words and still ends in
    // "held".
    EXPECT_EQ(seen, (std::vector<std::string>{"3 down held", "6 down up held", "30 up"}));
    EXPECT_TRUE(player.Done());
}

// Game time does not advance at time scale 0, so waiting for the written time would wait for ever.
// The player therefore hands over the next event as soon as it finds the game paused.
TEST(FingerPlayer, APausedGameGetsTheNextEventAtOnce) {
    Engine engine;
    Pauser* pauser = GameObject::Create("pauser")->AddComponent<Pauser>();
    FingerPlayer player(Script("10 down\n11 up\n"));
    RunFrames(engine, player, 5);
    // Paused in frame 2 at game time 2/30; the down due at 10 s wakes it in frame 3.
    EXPECT_EQ(pauser->resumedAt, 3);
    EXPECT_NEAR(pauser->resumedGameTime, 2.0 / 30.0, 1e-6);
    // Only one event is brought forward. The down sets time running again, so the up at 11 s is
    // back on the clock, and five frames reach only about 0.17 s.
    EXPECT_FALSE(player.Done()) << "the up still waits for its time";
}

TEST(FingerPlayer, ClickPressesTheButtonOnceWhenItCanBePressed) {
    Engine engine;
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* next = GameObject::Create("Btn_Next", canvas);
    auto* button = next->AddComponent<Button>();
    // Stays -1 if the button is never pressed.
    int64_t clickedBefore = -1;
    button->onClick = [&] { clickedBefore = Time::FrameCount(); };
    // Hidden at the start, so the click due at time 0 has to wait until the button can be pressed,
    // and must not be lost.
    next->SetActive(false);
    auto* shower = GameObject::Create("shower")->AddComponent<Shower>();
    shower->target = next;

    FingerPlayer player(Script("0 click Btn_Next\n0 click Btn_Nowhere\n"));
    RunFrames(engine, player, 20);
    // The click is tried again while it waits, but once it has pressed the button it is used up:
    // the ten frames after that add no second press.
    EXPECT_EQ(button->clickCount, 1);
    // The button appears during frame 10. The player next acts ahead of frame 11, and at that
    // moment the frame counter still reads 10.
    EXPECT_EQ(clickedBefore, 10) << "pressed before the frame after the one that showed it";
    // A button that never turns up keeps its click pending, with its name, so that a run can
    // report it; it also keeps the player from being done.
    ASSERT_EQ(player.PendingClicks().size(), 1u);
    EXPECT_EQ(player.PendingClicks()[0].name, "Btn_Nowhere");
    EXPECT_FALSE(player.Done());
}

TEST(FingerPlayer, TapPressesTheButtonUnderItAndTouchesTheScreenElsewhere) {
    Engine engine;
    std::vector<std::string> seen;
    GameObject::Create("probe")->AddComponent<FingerProbe>()->seen = &seen;
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();  // 1080 x 1920
    GameObject* b = GameObject::Create("Btn_Watch", canvas);
    // On the 1080 x 1920 canvas the button covers 216/1080 = 0.2 of the width and 192/1920 = 0.1
    // of the height. Placed in the middle it spans 0.4 to 0.6 across and 0.45 to 0.55 up.
    b->AddComponent<RectUI>(Vec2{216, 192});  // the middle fifth by tenth of the screen
    auto* button = b->AddComponent<Button>();

    // The third tap at (0.59, 0.54) is just inside the button's corner and the fourth at x = 0.61
    // just outside its edge, so a wrong scale or offset would change the click count.
    FingerPlayer player(Script("0.1 tap 0.05 0.05\n0.2 tap 0.5 0.5\n0.3 tap 0.59 0.54\n0.4 tap 0.61 0.5\n"));
    RunFrames(engine, player, 15);
    EXPECT_EQ(button->clickCount, 2);
    // The taps on the button are the button's: the game feels only the two beside it,
    // each on the screen for the tap's frame, as a quick click in the window is.
    EXPECT_EQ(seen, (std::vector<std::string>{"3 down held", "4 up", "12 down held", "13 up"}));
    EXPECT_TRUE(player.Done());
}

// ------------------------------------------------------------ runs

struct LogLine final : public Behaviour<LogLine> {
    void Update() override {
        if (Time::FrameCount() == 2) Log::Info("second frame");
        // The quotes check that the log writes a message as it is, without the escaping used in
        // the JSON files.
        if (Time::FrameCount() == 3) Log::Warning("third \"frame\"");
        if (Time::FrameCount() == 4) Log::Error("fourth");
    }
};

TEST(HeadlessRun, StopsAtTheGameTimeLimitAndWritesLogAndTrace) {
    TempDir dir;
    Options o = Parse({"--headless", "--seconds", "0.5", "--log", (dir / "log.txt").string(), "--trace",
                       (dir / "trace.jsonl").string()})
                    .options;
    {
        // The session lives only in this block, so it is gone before the two files are read back
        // below.
        RunSession session;
        std::string error;
        ASSERT_TRUE(session.Open(o, error)) << error;
        Engine engine;
        GameObject::Create("logger")->AddComponent<LogLine>();
        EXPECT_EQ(RunHeadless(o, engine, session), 0);
        // Half a second at the default 1/30 is exactly 15 frames, with none added or lost through
        // rounding.
        EXPECT_EQ(engine.time.frameCount, 15);
    }
    // Compared whole, so it fixes the format of each level's tag and also that nothing else is
    // written to the log.
    EXPECT_EQ(ReadAll(dir / "log.txt"), "[info] second frame\n[warning] third \"frame\"\n[error] fourth\n");
    const std::vector<std::string> trace = Lines(ReadAll(dir / "trace.jsonl"));
    ASSERT_EQ(trace.size(), 15u);
    // One JSON document per line, so a single line can be parsed by itself.
    const JsonValue first = ParseJson(trace[0]);
    EXPECT_EQ(first["frame"].Num(), 1);
    EXPECT_NEAR(first["t"].Num(), 1.0 / 30.0, 1e-7);
    EXPECT_FALSE(first.Has("Moving")) << "no game manager, no game fields";
    EXPECT_EQ(ParseJson(trace[14])["frame"].Num(), 15);
}

// No script is given, so nothing ever wakes the Pauser. Game time stops short of the 5 s limit,
// and the runner has to end the run by some other measure.
TEST(HeadlessRun, AGamePausedWithNoFingerLeftEndsWithAMessageInsteadOfHanging) {
    Options o = Parse({"--headless", "--seconds", "5"}).options;
    RunSession session;
    std::string error;
    ASSERT_TRUE(session.Open(o, error)) << error;
    Engine engine;
    GameObject::Create("pauser")->AddComponent<Pauser>();
    // Takes what the runner would print, so the expected complaint does not mix with the test
    // output. Closing a tmpfile also deletes it.
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(RunHeadless(o, engine, session, err), 1);
    EXPECT_NE(session.Error().find("paused"), std::string::npos) << session.Error();
    // The bound is the two frames until the pause, the allowed paused time at 30 frames a second
    // and a few frames of slack. It shows the run gave up near its limit and not much later.
    EXPECT_LT(engine.time.frameCount, 2 + static_cast<int>(RunSession::kMaxPausedSeconds * 30) + 5);
    std::fclose(err);
}

// Over several passes the first (cold caches, code not yet optimised) never counts.
TEST(HeadlessRun, LogicTimeOfSeveralPassesIsTheFastestAfterTheFirst) {
    // A pass holds its frame count and its total milliseconds. In the third row 24 / 800 = 0.03 is
    // the smallest of passes 2 to 4, and the first pass is only mentioned, although its 8 / 800 =
    // 0.01 is lower.
    struct Case {
        std::vector<LogicTime> passes;
        const char* line;
    };
    const Case cases[] = {
        {{}, ""},
        {{{800, 40}}, "frames: 800, game logic per frame: 0.050000 ms\n"},
        {{{800, 8}, {800, 40}, {800, 24}, {800, 32}},
         "frames: 800, game logic per frame: 0.030000 ms (fastest of passes 2-4; the first took 0.010000 ms)\n"},
        {{{800, 80}, {0, 0}, {800, 16}}, "game logic per frame: 0.020000 ms"},  // a pass with no frames says nothing
    };
    for (const Case& c : cases) {
        const std::string line = LogicTimeLine(c.passes);
        // Searching for an empty text succeeds in any string, so the row that expects no line at
        // all needs a real comparison.
        if (*c.line == '\0') {
            EXPECT_EQ(line, "");
        }
        EXPECT_NE(line.find(c.line), std::string::npos) << line;
    }
}

// Each of these must be found when the session opens, before any frame has run, so a long run does
// not end without its output.
TEST(HeadlessRun, FilesThatCannotBeOpenedAreNamed) {
    TempDir dir;
    WriteAll(dir / "bad.txt", "0.5 down\n0.7 sideways\n");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::string missing = (dir / "missing.txt").string();
    // Its parent folders do not exist, so an output file cannot be created there.
    const std::string noDir = (dir / "no" / "such" / "dir" / "out.txt").string();
    const Case cases[] = {
        {{"--input", missing}, "--input: cannot read '"},
        {{"--input", (dir / "bad.txt").string()}, "bad.txt: line 2: unknown event 'sideways'"},
        {{"--levels", missing}, "--levels: cannot read '"},
        {{"--after-seq", missing}, "--after-seq: cannot read '"},
        {{"--ads-config", missing}, "--ads-config: cannot read '"},
        {{"--log", noDir}, "--log: cannot create '"},
        {{"--trace", noDir}, "--trace: cannot create '"},
        {{"--dump-track", noDir}, "--dump-track: cannot create '"},
        {{"--levels", (dir / "huge.txt").string()}, "is larger than 4 MB"},
    };
    // One byte over the cap, the smallest file that must be refused. The path is already in the
    // table above; the file has only to exist before the loop opens it.
    WriteAll(dir / "huge.txt", std::string(content::kMaxTextBytes + 1, '#'));
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--headless");
        // A new session for each row, so a failure in one leaves nothing behind for the next.
        RunSession session;
        std::string error;
        EXPECT_FALSE(session.Open(Parse(args).options, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // A session that could not be opened must not stay registered as the active one, or later
        // code would use it.
        EXPECT_EQ(RunSession::Active(), nullptr);
    }
}

// ------------------------------------------------------------ runs of the game

enum class Scene { Fixture, Default };

// The scene's values that the placement rules read.
struct TrackValues {
    // Copied out of the manager because the placement checks run after the scene has been cleared.
    float panelOffset = 0, endGap = 0, jumpLandOffset = 0, trampolinesLandOffset = 0, slpJumpCoef = 0;
    float finishJump = 0, finisUp = 0, envOffsetStart = 0;
    Vec3 envOffset;
};

// What a finished run leaves behind: the three output files as text, the exit code, the scene
// values and the folder of its saves.
struct GameRun {
    std::string log, trace, dump;
    // Keeps -1 when the runner was never reached, which no test takes for success.
    int exitCode = -1;
    TrackValues values;
    fs::path dataDir;
};

// A headless run through the same setup, session and runner as tints: the level for
// `seconds` (5 unless told) writing the log, the trace and the track dump. Scene::Fixture is the small test scene,
// Scene::Default the game's own with its ads and analytics. `screen` is the shape a
// window would give the engine (headless keeps the reference).
GameRun RunGame(Scene scene, const TempDir& dir, const std::string& tag, std::vector<std::string> extra = {},
                int level = 1, int seconds = 5, const Screen& screen = Screen{}) {
    // The instance and the static values below belong to the process, not to a scene. Each run
    // puts them back first, or the result would depend on which test ran before it.
    GameManager::instance.Reset();
    GameManager::Score_S = 0;
    GameManager::Distance_S = 0;
    Ads::AdsDisplay::DeleteSave = -1;
    GameRun run;
    // Files and saves carry the tag, so two runs in one folder need different tags. With a shared
    // data folder the second would start from the progress saved by the first.
    run.dataDir = dir / (tag + "-data");
    std::vector<std::string> args = {"--headless", "--level", std::to_string(level), "--seconds", std::to_string(seconds), "--data-dir",
                                     run.dataDir.string(), "--log", (dir / (tag + ".log")).string(), "--trace",
                                     (dir / (tag + ".jsonl")).string(), "--dump-track", (dir / (tag + ".json")).string()};
    // The caller's flags come last. --level may not be given twice, so it has a parameter of its
    // own and must not appear in extra; --seconds is passed the same way.
    args.insert(args.end(), extra.begin(), extra.end());
    const ParseResult parsed = Parse(args);
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    {
        // The session is the first object in the block and so the last to go. When the block ends,
        // the three files can be read.
        RunSession session;
        std::string error;
        EXPECT_TRUE(session.Open(parsed.options, error)) << error;
        // Must be declared before the engine: the engine keeps a plain pointer to the preferences
        // owned by setup, and locals are destroyed in reverse order.
        GameSetup setup;
        Engine engine;
        if (scene == Scene::Default) {
            EXPECT_TRUE(SetUpGame(parsed.options, engine, setup, error)) << error;
        } else {
            setup.prefs = std::make_unique<PreferenceStore>(DataDir(parsed.options) / "preferences.txt");
            // The engine only borrows the store; ownership stays with setup.
            engine.prefs = setup.prefs.get();
            engine.random.Seed(parsed.options.seed);
            testing::FixtureOptions fixture;
            const int level = parsed.options.level;
            // Captures the number by value, as the function is called later, when the scene is
            // built.
            fixture.configure = [level](GameManager& gm) { gm.ForceLevel = level; };
            // The options are copied into the function, so it does not depend on the local
            // variable when the scene is built.
            engine.RegisterScene("Fixture", [fixture](Engine&) { testing::BuildFixtureScene(fixture); });
            engine.LoadSceneNow("Fixture");
        }
        // Set before the first frame of the run, so each frame is laid out on the shape being
        // tested.
        engine.screen = screen;
        run.exitCode = RunHeadless(parsed.options, engine, session);
        // Has to happen between the run and Clear, after which the manager is gone. Without a
        // manager the values stay zero.
        if (const GameManager* gm = GameManager::instance.Get())
            run.values = {gm->PanelOffset,  gm->EndGap,     gm->JumpLandOffset, gm->Trampolines_LandOffset,
                          gm->slp_JumpCoef, gm->FinishJump, gm->FinisUp,        gm->Env_OffsetStart,
                          gm->Env_Offset};
        engine.Clear();
        AdSdk::Install(nullptr);  // the house network would outlive the run into other tests
    }
    // Read outside the block, after the session has ended.
    run.log = ReadAll(dir / (tag + ".log"));
    run.trace = ReadAll(dir / (tag + ".jsonl"));
    run.dump = ReadAll(dir / (tag + ".json"));
    return run;
}

// The dump as track assembly must have placed it, object by object: each road panel
// starts where the one before ends (a trampoline after a "t" row 5 sooner), the
// finish line stands at the finish row's panel end with the finish launcher's values,
// the reward field lies EndGap beyond it turned a quarter, arches stand at a panel's
// middle (or at 0 on a half-length road), launch ramps 1.8 into the panel they clear
// and landing ramps turned at a panel end, coin groups along a panel, and the
// environment chain starts at its offset. startSpeed is the level's start speed.
void ExpectPlacementRules(const JsonValue& dump, const GameRun& run, double startSpeed) {
    const TrackValues& v = run.values;
    // A thousandth of a unit absorbs float rounding along the track and is far below the real
    // offsets checked, such as 1.8 or 5.
    constexpr double kEps = 1e-3;
    struct Panel {
        std::string name;
        // Start and end along the track; the end is the panel's position plus its own "length"
        // field.
        double z, end;
    };
    std::vector<Panel> panels;
    struct Piece {
        const JsonValue* obj;
        // Stays null for objects without one, which is how arches and coin groups are told from
        // ramps later on.
        const JsonValue* launcher;  // the first launcher among its children
    };
    std::vector<Piece> pieces;
    std::vector<const JsonValue*> env;
    // The dump lists each object right before its subtree, so a launcher belongs to the
    // top-level object last seen: two ramps of one kind share a path but not a place.
    const JsonValue* lastTop = nullptr;
    // One pass sorts the dump into panels, other pieces and environment, and checks on the way
    // what holds for each object alone. The pointers kept here lead into the dump, which outlives
    // this function.
    for (const JsonValue& obj : dump["objects"].Arr()) {
        const std::string& path = obj["path"].Str();
        const std::string& name = obj["name"].Str();
        EXPECT_EQ(path.rfind("BG_Parent/", 0), 0u) << path;
        // An object's name must be the last part of its path.
        EXPECT_EQ(path.substr(path.size() - name.size()), name);
        EXPECT_EQ(obj["position"].Arr().size(), 3u);
        EXPECT_EQ(obj["euler"].Arr().size(), 3u);
        if (obj.Has("Jump_Pos")) {
            EXPECT_EQ(obj["Jump_Pos"].Arr().size(), 2u);
            EXPECT_TRUE(obj.Has("InfusedJumpSpeed") && obj.Has("InfusedJumpPower") && obj.Has("LastJump"));
        }
        // Counts the slashes: "BG_Parent/x" has depth 1 and is a top-level object, "BG_Parent/x/y"
        // has depth 2 and is a child of it.
        const size_t depth = static_cast<size_t>(std::count(path.begin(), path.end(), '/'));
        const std::string parent = path.substr(0, path.rfind('/'));
        if (depth == 2 && parent == "BG_Parent/Env_Parent") env.push_back(&obj);
        // The child must belong to the piece added last. If the last top-level object was a panel,
        // the newest piece is an older, unrelated one and must not be given this launcher. Once a
        // piece has a launcher, further ones are passed over.
        if (depth == 2 && obj.Has("Jump_Pos") && !pieces.empty() && pieces.back().obj == lastTop &&
            !pieces.back().launcher)
            pieces.back().launcher = &obj;
        // Set after the launcher check and before the skip below, so that Env_Parent counts as the
        // last top-level object too and its children are not taken for parts of the piece ahead of
        // it.
        if (depth == 1) lastTop = &obj;
        if (depth != 1 || name == "Env_Parent") continue;
        EXPECT_NEAR(obj["position"][0].Num(), 0, kEps) << path << ": the track runs at x = 0";
        if (obj.Has("length"))
            panels.push_back(
                {name, obj["position"][2].Num(), obj["position"][2].Num() + obj["length"].Num()});
        else
            pieces.push_back({&obj, nullptr});
    }
    // The two references below need two panels. A failed ASSERT returns from this function only,
    // and the calling test goes on.
    ASSERT_GE(panels.size(), 2u);
    // The dump follows the order of placement, so the last panel is the reward field and the one
    // before it the finish row.
    const Panel& reward = panels.back();
    const Panel& finishRow = panels[panels.size() - 2];
    EXPECT_NE(reward.name.find("reward"), std::string::npos);
    EXPECT_NEAR(panels[0].z, v.panelOffset, kEps);
    // The first panel has been checked against its offset, and the last is left out because a gap
    // of EndGap is meant to lie before it.
    for (size_t i = 1; i + 1 < panels.size(); ++i) {
        // Zero when the panels touch. A trampoline that starts at 25 after a row ending at 30
        // gives -5, which is accepted only for a name beginning with 't'.
        const double gap = panels[i].z - panels[i - 1].end;
        const bool pulledBack =
            panels[i].name[0] == 't' && std::abs(gap + 5) < kEps;  // a trampoline after a "t" row
        EXPECT_TRUE(std::abs(gap) < kEps || pulledBack)
            << "panel " << i << " " << panels[i].name << " gap " << gap;
    }
    const double finDist = dump["finDist"].Num();
    EXPECT_NEAR(finDist, finishRow.end, kEps);
    EXPECT_NEAR(dump["finRoadDist"].Num(), finishRow.z, kEps);
    EXPECT_NEAR(reward.z, finDist + v.endGap, kEps);

    auto startsAPanel = [&](double z) {
        for (const Panel& p : panels)
            if (std::abs(p.z - z) < kEps) return &p;
        // The cast gives both returns of the lambda the same type; a bare nullptr would not match
        // the pointer returned in the loop.
        return static_cast<const Panel*>(nullptr);
    };
    auto endsAPanel = [&](double z) {
        for (const Panel& p : panels)
            if (std::abs(p.end - z) < kEps) return true;
        return false;
    };
    int finishes = 0;
    // The order of the branches matters. The finish line has a launcher as well, so it is picked
    // out by name before the ramps, and whatever has neither a telling name nor a launcher is
    // taken for a coin group.
    for (const auto& [obj, launcher] : pieces) {
        const std::string& name = (*obj)["name"].Str();
        const std::string path = (*obj)["path"].Str();
        const double y = (*obj)["position"][1].Num(), z = (*obj)["position"][2].Num();
        const double turn = (*obj)["euler"][1].Num();
        SCOPED_TRACE(path + " at z " + std::to_string(z));
        if (name.find("finish") != std::string::npos) {
            ++finishes;
            EXPECT_NEAR(y, 0.05, kEps);
            EXPECT_NEAR(z, finDist, kEps);
            ASSERT_NE(launcher, nullptr);
            EXPECT_NEAR((*launcher)["InfusedJumpSpeed"].Num(), v.finishJump, kEps);
            // The upward power grows with the level's start speed, which is why the caller has to
            // pass it in.
            EXPECT_NEAR((*launcher)["InfusedJumpPower"].Num(), v.finisUp * startSpeed, kEps);
            EXPECT_TRUE((*launcher)["LastJump"].Bool());
        } else if (name.find("arch") != std::string::npos) {
            // True at once for an arch at 0, otherwise some panel must have its middle there: one
            // from 10 to 30 allows z = 20.
            bool mid = std::abs(z) < kEps;
            for (const Panel& p : panels) mid = mid || std::abs(p.z + (p.end - p.z) / 2 - z) < kEps;
            EXPECT_TRUE(mid) << "an arch stands at the middle of a panel";
        } else if (launcher && std::abs(turn - 180) < 0.01) {
            // The half turn in the condition above is what tells a landing ramp from a launch
            // ramp; both have a launcher.
            EXPECT_TRUE(endsAPanel(z)) << "a landing ramp stands at a panel end";
        } else if (launcher) {
            // The first number of Jump_Pos is where the jump starts, the second where it lands.
            const double h = (*launcher)["Jump_Pos"][0].Num(), land = (*launcher)["Jump_Pos"][1].Num();
            const Panel* cleared = startsAPanel(h);
            // The checks that follow read the panel found, so the function stops if there is none.
            ASSERT_NE(cleared, nullptr) << "a launch ramp jumps from the start of the panel it stands on";
            EXPECT_NEAR(z, h + 1.8, kEps);
            // Two landing rules exist, one measured from the end of the cleared panel and one from
            // the start of the jump. The dump does not say which was used, so either is accepted.
            EXPECT_TRUE(std::abs(land - (cleared->end + v.jumpLandOffset)) < kEps ||
                        std::abs(land - (h + v.trampolinesLandOffset)) < kEps)
                << "lands at " << land;
            // The speed comes from the end position of the cleared panel, not from its length, so
            // equal panels further along the track give faster jumps.
            EXPECT_NEAR((*launcher)["InfusedJumpSpeed"].Num(), v.slpJumpCoef * cleared->end, kEps);
        } else {
            bool along = false;  // a coin group
            for (const Panel& p : panels) along = along || (z >= p.z - kEps && z <= p.end + kEps);
            EXPECT_TRUE(along) << "a coin group lies along a panel";
            EXPECT_NEAR(y, 0, kEps);
        }
    }
    // Pieces are judged one at a time above, so a missing or doubled finish line shows only in
    // this count.
    EXPECT_EQ(finishes, 1);
    ASSERT_FALSE(env.empty());
    // The chain's first object takes three offsets together: its own start, the panels' and the z
    // part of the environment offset.
    EXPECT_NEAR((*env[0])["position"][2].Num(), v.envOffsetStart + v.panelOffset + v.envOffset.z, kEps);
    for (size_t i = 0; i < env.size(); ++i) {
        const JsonValue& p = (*env[i])["position"];
        EXPECT_NEAR(p[0].Num(), v.envOffset.x, kEps);
        EXPECT_NEAR(p[1].Num(), v.envOffset.y, kEps);
        if (i > 0) {
            // Each piece must lie further along than the one before, so two environment pieces
            // never share a place.
            EXPECT_GT(p[2].Num(), (*env[i - 1])["position"][2].Num());
        }
        // A turn of 270 degrees gives 3 and passes; 45 degrees gives 0.5, which is too far from a
        // whole number.
        const double quarterTurns = (*env[i])["euler"][1].Num() / 90;
        EXPECT_NEAR(quarterTurns, std::round(quarterTurns), 1e-4) << "turned by whole quarters";
    }
}

// The speed of the first frame: the run waits for the finger, so it is the level's start speed.
double StartSpeed(const GameRun& run) { return ParseJson(Lines(run.trace).front())["MoveSpeed"].Num(); }

// Checks that the trace has one line for each frame, numbered without a gap, and that the first
// line shows level 1 still waiting.
void ExpectTraceOfLevel1(const std::string& text, size_t frames) {
    const std::vector<std::string> trace = Lines(text);
    // The count comes first, since the loop and the lookup of the first line make sense only for a
    // complete trace.
    ASSERT_EQ(trace.size(), frames);
    for (size_t i = 0; i < trace.size(); ++i) {
        const JsonValue line = ParseJson(trace[i]);
        ASSERT_EQ(line["frame"].Num(), static_cast<double>(i + 1));
        // Time is the frame number over 30: the first line, at index 0, already stands at 1/30,
        // the end of its frame.
        EXPECT_NEAR(line["t"].Num(), (i + 1) / 30.0, 1e-5);
    }
    const JsonValue first = ParseJson(trace.front());
    for (const char* key : {"t", "frame", "Level", "Moving", "GameOver", "IntroAnim", "OndulateStep", "Jump", "c_HP",
                            "MoveSpeed", "move_targetSpeed", "CoinsTotal", "cId", "PlayerPivot", "Char1_x",
                            "Char2_x", "Char1M_x", "Char2M_x"})
        EXPECT_TRUE(first.Has(key)) << key;
    EXPECT_EQ(first["Level"].Num(), 1);
    EXPECT_EQ(first["Moving"].Num(), -1) << "waiting for the finger after the first reset";
    EXPECT_EQ(first["PlayerPivot"][2].Num(), -2.5);
}

TEST(HeadlessGame, FixtureSceneTraceFollowsTheFingerAndDumpShowsTheTrack) {
    TempDir dir;
    WriteAll(dir / "finger.txt", "0.5 down\n");
    const GameRun run = RunGame(Scene::Fixture, dir, "a", {"--input", (dir / "finger.txt").string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.log.find("[info] LvlRes\n"), std::string::npos) << run.log;
    // Five seconds at 30 frames a second.
    ExpectTraceOfLevel1(run.trace, 150);
    // -1 is the waiting state the first frame shows, so any other value at the end means the touch
    // was noticed.
    EXPECT_NE(ParseJson(Lines(run.trace).back())["Moving"].Num(), -1) << "the finger went down at 0.5 s";
    const JsonValue dump = ParseJson(run.dump);
    EXPECT_EQ(dump["level"].Num(), 1);
    // The run waits half a second for the finger, so the first trace line still has the level's
    // start speed.
    ExpectPlacementRules(dump, run, StartSpeed(run));
}

// A scripted tap on the intro screen starts the run, as a person's quick click does.
TEST(HeadlessGame, ATapOnTheIntroStartsTheRun) {
    TempDir dir;
    WriteAll(dir / "finger.txt", "0.5 tap 0.5 0.5\n");
    // Level 3 for three seconds, which leaves two and a half after the tap.
    const GameRun run = RunGame(Scene::Default, dir, "a", {"--input", (dir / "finger.txt").string()}, 3, 3);
    EXPECT_EQ(run.exitCode, 0);
    const JsonValue last = ParseJson(Lines(run.trace).back());
    EXPECT_GE(last["Moving"].Num(), 1) << "the tap at 0.5 s started the run";
}

TEST(HeadlessGame, DefaultSceneLevel1ForFiveSecondsWritesLogDumpAndTrace) {
    TempDir dir;
    const GameRun run = RunGame(Scene::Default, dir, "a");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.log.find("[info] LvlRes\n"), std::string::npos) << run.log;
    for (const std::string& line : Lines(run.log))
        EXPECT_TRUE(line.rfind("[info] ", 0) == 0 || line.rfind("[warning] ", 0) == 0 ||
                    line.rfind("[error] ", 0) == 0)
            << line;
    ExpectTraceOfLevel1(run.trace, 150);
    const JsonValue dump = ParseJson(run.dump);
    EXPECT_EQ(dump["level"].Num(), 1);
    ExpectPlacementRules(dump, run, StartSpeed(run));
    // Everything the run writes goes to its data folder.
    EXPECT_NE(ReadAll(run.dataDir / "analytics.jsonl").find("\"status\":\"start\""), std::string::npos);
}

// Two runs with the same flags and seed but separate files and fresh save folders. A difference
// would mean that something besides the flags, such as the clock or state left in the process,
// reached the game.
TEST(HeadlessGame, SameFlagsGiveTheSameBytes) {
    TempDir dir;
    WriteAll(dir / "finger.txt", "0.4 down\n2 up\n2.5 down\n4 up\n");
    const std::vector<std::string> extra = {"--input", (dir / "finger.txt").string(), "--seed", "7"};
    const GameRun a = RunGame(Scene::Default, dir, "a", extra);
    const GameRun b = RunGame(Scene::Default, dir, "b", extra);
    // Two empty traces would be equal as well, so the comparison needs proof that there was
    // something to compare.
    EXPECT_FALSE(a.trace.empty());
    EXPECT_EQ(a.log, b.log);
    EXPECT_EQ(a.trace, b.trace);
    EXPECT_EQ(a.dump, b.dump);
    // The finger took the pair through the intro into the run, changing colours on the way.
    bool running = false;
    // Collected as a set, so its size is the number of different cId values seen and not the
    // number of changes.
    std::set<double> colours;
    for (const std::string& line : Lines(a.trace)) {
        const JsonValue frame = ParseJson(line);
        running = running || frame["Moving"].Num() == 2;
        colours.insert(frame["cId"].Num());
    }
    EXPECT_TRUE(running);
    EXPECT_GE(colours.size(), 3u);
}

TEST(HeadlessGame, TheSameScriptGivesTheSameRunOnEveryScreenShape) {
    // Level 1 won by its stored finger, then a tap on the completed panel's NEXT (right of
    // the x3 offer, at a point inside it on every shape): the UI lays itself out
    // differently on each shape, the game must not notice.
    TempDir dir;
    std::string script = ReadAll(fs::path(TINTS_SOURCE_DIR) / "assets/solutions/level_01.txt");
    // The tap has to come after the last event of the stored script, since a script whose times go
    // backwards is refused.
    script += "26.5 tap 0.57 0.32\n";
    WriteAll(dir / "finger.txt", script);
    const std::vector<std::string> extra = {"--input", (dir / "finger.txt").string()};
    struct Shape {
        const char* name;
        int w, h;
        ScreenInsets insets;
    };
    const Shape shapes[] = {{"reference", 540, 960, {}},
                            {"phone with a notch", 390, 844, {47, 34, 0, 0}},
                            {"desktop", 1280, 720, {}},
                            {"phone on its side", 844, 390, {0, 21, 47, 47}}};
    std::vector<GameRun> runs;
    for (const Shape& shape : shapes) {
        Screen screen;
        screen.Set(shape.w, shape.h, shape.insets);
        // The index serves as the tag, so each shape gets its own files and its own empty save
        // folder. The 28 seconds leave time after the tap at 26.5 for the scene to load again.
        runs.push_back(RunGame(Scene::Default, dir, std::to_string(runs.size()), extra, 1, 28, screen));
        EXPECT_EQ(runs.back().exitCode, 0) << shape.name;
    }
    // NEXT reloads the scene (still level 1: --level holds it), so a second reset.
    const std::vector<std::string> log = Lines(runs[0].log);
    // One line comes from the first start and one from the reload. Without this check the runs
    // could agree simply because the tap missed on each shape.
    EXPECT_EQ(std::count(log.begin(), log.end(), "[info] LvlRes"), 2) << "the tap pressed NEXT";
    for (size_t i = 1; i < runs.size(); ++i) {
        // Compared with == inside EXPECT_TRUE, so a mismatch prints the shape's name and not two
        // whole traces.
        EXPECT_TRUE(runs[i].trace == runs[0].trace) << shapes[i].name << ": the trace differs";
        EXPECT_EQ(runs[i].log, runs[0].log) << shapes[i].name;
    }
}

// Every level of the game's own content, as the dump shows it after the first reset.
TEST(HeadlessGame, EveryLevelsTrackFollowsThePlacementRules) {
    // The text alternates between a name and its rows, separated by '#', so each level takes up
    // two blocks.
    const std::vector<std::string> blocks = SplitKeep(content::BuiltinLevelText(), "#");
    // Integer division drops a single block left over after a final '#': five blocks still make
    // two levels.
    const int levels = static_cast<int>(blocks.size()) / 2;
    ASSERT_GE(levels, 2);
    TempDir dir;
    for (int level = 1; level <= levels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const GameRun run = RunGame(Scene::Default, dir, "level" + std::to_string(level), {}, level);
        ASSERT_EQ(run.exitCode, 0);
        const JsonValue dump = ParseJson(run.dump);
        EXPECT_EQ(dump["level"].Num(), level);
        ExpectPlacementRules(dump, run, StartSpeed(run));
        // The game skips a row that names no road or trampoline without a word; in our
        // own levels that is always a typo, so every row must have become a panel.
        size_t rows = 0, panels = 0;
        // The rows of level n are block 2n - 1 counted from 0, so level 1 reads block 1 and level
        // 2 block 3. Spaces, line ends and 'x' are removed first, so a row made of nothing else is
        // empty and is not counted.
        for (const std::string& row : SplitKeep(RemoveChars(blocks[static_cast<size_t>(2 * level - 1)], " \r\nx"), "/"))
            rows += !row.empty();
        for (const JsonValue& obj : dump["objects"].Arr())
            panels += obj.Has("length") && obj["name"].Str().find("reward") == std::string::npos;
        // The reward field is left out of the panel count because it is added behind the finish
        // and no row names it.
        EXPECT_EQ(panels, rows) << "a row of level " << level << " names no road or trampoline";
    }
}

// Six rows of lane arches (an "a" beside "a2" is a second pair) passed at rest bring
// the pair to top speed, where a frame covers almost three units: every ramp must still throw it over its gap (the short
// gap after "s3" was where it used to drop in), and the level ends on the reward field.
TEST(HeadlessGame, RampsThrowThePairOverTheirGapsAtTopSpeed) {
    TempDir dir;
    // Two short levels fill the first places so that the one under test is number 3, the level
    // passed to RunGame below.
    WriteAll(dir / "levels.txt",
             "one\n#\nr1/f1\n#\ntwo\n#\nr1/f1\n#\nramps at speed\n#\n"
             "r1/r1;a;a2/r1;a;a2/r1;a;a2/r1;a;a2/r1;a;a2/r1;a;a2/r1;s1/g1/r1/r1;s2/g1/r1/r1;s3/g1,0.5/r1/r1/f1\n");
    // A short touch starts the run. With the finger up again by 0.35 s the pair is at rest when it
    // reaches the arches.
    WriteAll(dir / "finger.txt", "0.25 down\n0.35 up\n");
    const GameRun run = RunGame(Scene::Default, dir, "ramps",
                                {"--levels", (dir / "levels.txt").string(), "--input", (dir / "finger.txt").string(),
                                 "--no-ads"},
                                3, 40);
    ASSERT_EQ(run.exitCode, 0);
    size_t jumps = 0;
    for (size_t at = run.log.find("jumpDist: "); at != std::string::npos; at = run.log.find("jumpDist: ", at + 1))
        ++jumps;
    // One jump for each of the three launch rows s1, s2 and s3; fewer would mean a ramp was passed
    // without a throw.
    EXPECT_EQ(jumps, 3u) << run.log;
    EXPECT_NE(run.log.find("rewardCol: fin_"), std::string::npos) << "the run never reached the reward field";
    // The first and the last match are the same, so the line occurs once; a restart would write it
    // again.
    EXPECT_EQ(run.log.find("LvlRes"), run.log.rfind("LvlRes")) << "the level restarted: the pair fell";
}

// ------------------------------------------------------------ the binary

// The built tints next to this test program, or empty when it is not there.
fs::path TintsBinary() {
    // With an error_code a failed lookup does not throw. On a system without /proc the function
    // returns an empty path and the tests that need the program are skipped.
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path bin = self.parent_path() / "tints";
    return fs::exists(bin) ? bin : fs::path();
}

struct Exit {
    // The exit status, or -1 when the command could not be started or did not end by a normal
    // exit.
    int code;
    std::string output;  // standard output and standard error
};

Exit RunCommand(const std::string& command) {
    Exit e{-1, {}};
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    // The shell runs the command and joins both output streams in the order written, so tests can
    // look for a message wherever it was printed.
    if (!p) return e;
    char buf[4096];
    // Reads to the end before waiting for the command. The other way round, a command with more
    // output than the pipe holds would block while this side waits for it.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) e.output.append(buf, n);
    const int status = ::pclose(p);
    // The status from pclose is an encoded word, and the exit code may be taken from it only after
    // a normal exit.
    e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return e;
}

TEST(TintsBinary, ExitCodesTellBadArgumentsFromAMissingWindow) {
    const fs::path bin = TintsBinary();
    if (bin.empty()) GTEST_SKIP() << "tints is not built next to the tests";
    // The quotes keep a build folder with spaces in its path as one word for the shell.
    const std::string tints = "'" + bin.string() + "'";
    struct Case {
        std::string args;
        int code;
        const char* output;
    };
    // Three outcomes are told apart: 0 for a good end, 2 when the arguments or files are refused
    // before the run, and 1 when the run itself or the window fails.
    const Case cases[] = {
        {"--help", 0, "--dump-track FILE"},
        {"--bogus", 2, "tints: unknown option '--bogus'"},
        {"--headless --level x", 2, "--level: 'x' is not a level number"},
        {"--headless --input /nonexistent/finger.txt", 2, "--input: cannot read '/nonexistent/finger.txt'"},
        {"--headless --dump-track /nonexistent/track.json", 2, "--dump-track: cannot create"},
        // A full disk: the run stops with the file named instead of ending well with nothing.
        {"--headless --seconds 30 --trace /dev/full", 1, "--trace: cannot write '/dev/full': No space left"},
        {"--headless --seconds 30 --log /dev/full", 1, "--log: cannot write '/dev/full': No space left"},
        {"--level 1", 1, "--headless"},  // no display here: the message says what to do
    };
    for (const Case& c : cases) {
        // Both display variables are removed, so the row without --headless finds no display even
        // on a desktop machine.
        const Exit e = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + tints + " " + c.args);
        EXPECT_EQ(e.code, c.code) << c.args << "\n" << e.output;
        EXPECT_NE(e.output.find(c.output), std::string::npos) << c.args << "\n" << e.output;
    }
}

TEST(TintsBinary, SavesThatCannotBeMadeOrReadAreNamedAndNeverReplaced) {
    const fs::path bin = TintsBinary();
    if (bin.empty()) GTEST_SKIP() << "tints is not built next to the tests";
    const std::string tints = "'" + bin.string() + "' --headless --seconds 0.1";
    TempDir dir;
    // A plain file where a folder is wanted, which fails for any user, unlike a folder guarded
    // only by permissions.
    WriteAll(dir / "plain", "a file");
    struct Case {
        std::string env, args;
        int code;
        const char* output;
    };
    // A folder the user names and that cannot be used is an error with code 2. The same trouble
    // with the default folder is only reported and the run ends with 0.
    const Case cases[] = {
        {"", "--data-dir " + (dir / "plain").string(), 2, "tints: --data-dir: cannot use"},
        {"", "--data-dir " + (dir / "plain" / "sub").string(), 2, "tints: --data-dir: cannot use"},
        {"", "--data-dir " + (dir / "missing" / "sub").string(), 2, "parent folder"},
        {"", "--data-dir /proc/tints-saves", 2, "tints: --data-dir: cannot use '/proc/tints-saves'"},
        // The default folder is not the player's choice: say so, then play without saving.
        {"XDG_DATA_HOME=" + (dir / "plain").string(), "", 0, "playing without saving progress"},
    };
    for (const Case& c : cases) {
        const Exit e = RunCommand("env " + c.env + " " + tints + " " + c.args);
        EXPECT_EQ(e.code, c.code) << c.args << "\n" << e.output;
        EXPECT_NE(e.output.find(c.output), std::string::npos) << c.args << "\n" << e.output;
        if (c.code == 2) {
            // When the folder is refused the message is the whole output, so nothing of the run
            // may have begun.
            EXPECT_EQ(Lines(e.output).size(), 1u) << e.output;
        }
    }

    // Saved progress over the size cap: kept aside, said on standard error, and a won level
    // writes a fresh file beside it.
    const fs::path saves = dir / "saves";
    fs::create_directories(saves);
    // 2 << 20 is 2097152 bytes, all of them '7', so the file is both too large and no valid list
    // of preferences.
    WriteAll(saves / "preferences.txt", std::string(2 << 20, '7'));
    const Exit e = RunCommand(tints + " --data-dir '" + saves.string() + "'");
    EXPECT_EQ(e.code, 0) << e.output;
    EXPECT_NE(e.output.find("tints: Preferences file"), std::string::npos) << e.output;
    EXPECT_NE(e.output.find("kept it as"), std::string::npos) << e.output;
    // The size is unchanged, so the file was moved aside whole and not cut or written anew.
    EXPECT_EQ(fs::file_size(saves / "preferences.txt.corrupt"), 2u << 20);
}

// The whole level flow through the binary, as a player's device would see it: a fresh
// data folder, a finger script, then a second launch on the same folder.
TEST(TintsBinary, ALevelWonSavesTheNextOneAndAnObstacleFailsTheRun) {
    const fs::path bin = TintsBinary();
    if (bin.empty()) GTEST_SKIP() << "tints is not built next to the tests";
    const std::string tints = "'" + bin.string() + "' --headless";
    TempDir dir;
    // Gives the quoted path inside the test's folder, ready to be put into a shell command.
    auto at = [&](const std::string& name) { return "'" + (dir / name).string() + "'"; };
    // Touch once, then do what each tutorial prompt asks: a paused game takes the next event at once.
    WriteAll(dir / "win.txt", "0.5 down\n200 up\n200 down\n200 up\n200 down\n200 up\n");
    const Exit won =
        RunCommand(tints + " --input " + at("win.txt") + " --data-dir " + at("D") + " --seconds 40 --log -");
    ASSERT_EQ(won.code, 0) << won.output;
    const std::vector<std::string> log = Lines(won.output);
    ASSERT_FALSE(log.empty());
    // The log goes to standard output here and the program's other messages come with it, so this
    // also shows that nothing was printed after the reward.
    EXPECT_EQ(log.back().rfind("[info] rewardCol: fin_", 0), 0u) << "the run ends with the reward landing\n"
                                                                 << won.output;
    int coins = 0;
    {
        // Opened in a block of its own, so the store is closed again before the program is started
        // on the same folder.
        PreferenceStore saved(dir / "D" / "preferences.txt");
        EXPECT_EQ(saved.GetInt(GameManager::LevelKey()), 2);
        coins = saved.GetInt(GameManager::CoinsKey());
        EXPECT_GT(coins, 0);
    }
    // No --level this time: the level has to come from the saved progress. A tenth of a second is
    // enough, as the first trace line already shows it.
    const Exit next =
        RunCommand(tints + " --data-dir " + at("D") + " --seconds 0.1 --trace " + at("next.jsonl"));
    ASSERT_EQ(next.code, 0) << next.output;
    const JsonValue first = ParseJson(Lines(ReadAll(dir / "next.jsonl")).front());
    EXPECT_EQ(first["Level"].Num(), 2);
    // The total must match the saved one exactly, so the coins were neither lost nor counted twice
    // between the two launches.
    EXPECT_EQ(first["CoinsTotal"].Num(), coins);

    // Gates leave only the centre open; a pair resting apart runs into them.
    const std::string gates = "r1/r1;3/r1;3/r1;3/r1/r1/f1";
    // The same track is written three times, so that it can be played as level 3.
    WriteAll(dir / "gates.txt", "A#" + gates + "#B#" + gates + "#C#" + gates + "#");
    // The finger is up from 1 s on, which leaves the pair apart when it comes to the gates.
    WriteAll(dir / "apart.txt", "0.5 down\n1 up\n");
    const Exit failed =
        RunCommand(tints + " --levels " + at("gates.txt") + " --level 3 --input " + at("apart.txt") +
                   " --data-dir " + at("F") + " --seconds 12 --log - --trace " + at("failed.jsonl"));
    // Losing is a normal end of a run, so the exit code is 0 here too and the failure has to be
    // read from the log and the trace.
    ASSERT_EQ(failed.code, 0) << failed.output;
    EXPECT_NE(failed.output.find("[info] obstHit: obstacle"), std::string::npos) << failed.output;
    bool failedScreen = false;  // the end screen went up for a broken pair
    for (const std::string& line : Lines(ReadAll(dir / "failed.jsonl"))) {
        const JsonValue frame = ParseJson(line);
        // Both values must hold in the same frame: the end screen alone could also belong to a
        // finished level, and the negative c_HP marks the broken pair.
        failedScreen = failedScreen || (frame["GameOver"].Num() == 20 && frame["c_HP"].Num() < 0);
    }
    EXPECT_TRUE(failedScreen);
    // A failed run must not record a level. The key has to be absent from the fresh folder, which
    // is a stronger check than reading it and finding a default.
    EXPECT_FALSE(PreferenceStore(dir / "F" / "preferences.txt").HasKey(GameManager::LevelKey()));
}

}  // namespace
}  // namespace tints
