/*
 * Turns the program's arguments into Options, or into one error text. Flags() is the single table
 * behind it: a row holds a flag's name, its value's placeholder, the help text and a setter that
 * checks and stores the value, so parsing and the usage text read the same rows. ParseCommandLine
 * looks up the row for an argument, takes the value from after the equals sign or from the next
 * argument, runs the setter, and at the end checks that the options fit together. A leading solve
 * or verify bypasses the table and passes the remaining arguments on as they are.
 */
#include "app/CommandLine.h"

#include "shop/Catalogue.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>

namespace tints {

namespace {

// Accepts an optional sign and then digits only, with lo and hi both allowed. out is written on
// success alone. For the range 1 to 1000, "+30" gives 30, while "3.5", "30 " and "1001" are
// refused.
bool ParseWhole(std::string_view text, long long lo, long long hi, long long& out) {
    // The longest long long, -9223372036854775808, has 20 characters.
    if (text.empty() || text.size() > 20) return false;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // A lone sign has no digits, and strtoll would read it as 0.
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    // strtoll reports overflow through errno but does not clear it on success, so an old ERANGE
    // would make a good number fail.
    errno = 0;
    // strtoll needs a terminating zero, which a string_view does not promise, hence the copy.
    const std::string s(text);
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (errno == ERANGE || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Takes no sign, because strtoull would accept "-1" and wrap it round to 18446744073709551615.
// That largest value has 20 digits itself, so the length check cannot rule out overflow and ERANGE
// is tested too.
bool ParseUnsigned64(std::string_view text, uint64_t& out) {
    if (text.empty() || text.size() > 20) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    errno = 0;
    const std::string s(text);
    const unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    out = v;
    return true;
}

// A plain decimal number ("0.5", "2", "1e-3"); no hex, no "inf" or "nan".
bool ParseReal(std::string_view text, double& out) {
    if (text.empty() || text.size() > 64) return false;
    // The filter is needed because strtod by itself also reads hex, "inf" and "nan", and skips
    // leading spaces.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    const std::string s(text);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1.2.3" ends at the second dot and is
    // refused. "1e999" is read to its end but gives infinity, which isfinite catches.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// A number or a fraction "a/b" (so the frame time reads as "1/30").
bool ParseRealOrFraction(std::string_view text, double& out) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) return ParseReal(text, out);
    double a = 0, b = 0;
    // The split is at the first slash, so "1/2/3" leaves "2/3" as the denominator, which ParseReal
    // refuses.
    if (!ParseReal(text.substr(0, slash), a) || !ParseReal(text.substr(slash + 1), b) || b == 0) return false;
    out = a / b;
    // Two finite parts can still overflow, as 1e300/1e-300 does. out has been written by then, so
    // a caller must check the result before using it.
    return std::isfinite(out);
}

bool HasScheme(std::string_view v, std::initializer_list<std::string_view> schemes) {
    for (std::string_view scheme : schemes)
        if (v.size() > scheme.size() && v.substr(0, scheme.size()) == scheme) return true;
    return false;
}

// Looks like an address but names no scheme we can fetch ("ftp://", "htp://").
bool UnknownScheme(std::string_view v) {
    return v.find("://") != std::string_view::npos && !HasScheme(v, {"http://", "https://", "file://"});
}

using Setter = std::function<std::string(Options&, std::string_view)>;

// One row of the option table. The setter returns an empty string on success and the error text
// otherwise; for a flag without a value it is called with an empty one.
struct Flag {
    const char* name;
    const char* valueName;  // null: the flag takes no value
    const char* help;
    Setter set;
};

std::string Bad(std::string_view flag, std::string_view value, std::string_view want) {
    return std::string(flag) + ": '" + std::string(value) + "' is not " + std::string(want);
}

// The pointer to member lets one function serve the plain text options. The value is stored
// unchecked.
Setter Text(std::string Options::*field) {
    return [field](Options& o, std::string_view v) {
        o.*field = std::string(v);
        return std::string();
    };
}


// The value can be ignored here: ParseCommandLine refuses one for a flag whose valueName is null.
Setter Switch(bool Options::*field) {
    return [field](Options& o, std::string_view) {
        o.*field = true;
        return std::string();
    };
}

// Built on the first call and kept from then on. FindFlag hands out pointers into this vector and
// ParseCommandLine compares them to find repeats, so the rows must stay where they are.
const std::vector<Flag>& Flags() {
    static const std::vector<Flag> flags = {
        {"--headless", nullptr, "run without a window or GL", Switch(&Options::headless)},
        {"--level", "N", "start at level N (1 or more) instead of the saved one",
         [](Options& o, std::string_view v) {
             // Parsed as long long, so the range is checked before the cast and the value is sure
             // to fit an int.
             long long n = 0;
             if (!ParseWhole(v, 1, 1000000, n)) return Bad("--level", v, "a level number from 1 to 1000000");
             o.level = static_cast<int>(n);
             return std::string();
         }},
        {"--levels", "FILE", "level text to play instead of the built-in one", Text(&Options::levelsFile)},
        {"--after-seq", "FILE", "after-sequence list (levels replayed after the last)",
         Text(&Options::afterSeqFile)},
        {"--data-dir", "DIR", "folder for saves and every file the game writes", Text(&Options::dataDir)},
        {"--seed", "N", "seed of the game's random numbers (default 1)",
         [](Options& o, std::string_view v) {
             // Can write straight into the option, as ParseUnsigned64 leaves it alone on failure.
             if (!ParseUnsigned64(v, o.seed)) return Bad("--seed", v, "a whole number from 0 to 2^64-1");
             return std::string();
         }},
        {"--dt", "T", "frame time in seconds, e.g. 0.02 or 1/50 (default 1/30)",
         [](Options& o, std::string_view v) {
             double t = 0;
             // Below a tenth of a millisecond a frame no longer moves game time forward
             // in float steps, and a run would never reach its end.
             if (!ParseRealOrFraction(v, t) || !(t >= kMinFrameTime) || t > 1)
                 return Bad("--dt", v, "a frame time from 0.0001 to 1 second");
             // The division is done in double and rounded to float just here: 1/50 becomes 0.02
             // first.
             o.dt = static_cast<float>(t);
             return std::string();
         }},
        {"--seconds", "S", "stop after S seconds of game time (headless default 60)",
         [](Options& o, std::string_view v) {
             // Zero is refused because RunSeconds takes a value of 0 or less as no time given.
             double s = 0;
             if (!ParseReal(v, s) || !(s > 0) || s > 1e7)
                 return Bad("--seconds", v, "a time above 0 seconds (at most 1e7)");
             o.seconds = s;
             return std::string();
         }},
        {"--input", "FILE", "finger script: '<seconds> down|up|tap X Y|click NAME' per line",
         Text(&Options::inputFile)},
        {"--log", "FILE|-", "write every engine log line to FILE ('-': standard output)", Text(&Options::logFile)},
        {"--dump-track", "FILE", "write the track as JSON after the first level reset",
         Text(&Options::dumpTrackFile)},
        {"--trace", "FILE", "write one JSON object per frame", Text(&Options::traceFile)},
        {"--passes", "N",
         "headless: play the run N times over, each from a fresh game; --show-fps then times the fastest "
         "pass after the first (default 1)",
         [](Options& o, std::string_view v) {
             long long n = 0;
             if (!ParseWhole(v, 1, 1000, n)) return Bad("--passes", v, "a pass count from 1 to 1000");
             o.passes = static_cast<int>(n);
             return std::string();
         }},
        {"--audio-out", "FILE", "render the sound offline into a WAV file (48 kHz stereo 16-bit)",
         Text(&Options::audioOutFile)},
        {"--no-audio", nullptr, "window: open no audio device (the game plays silently)", Switch(&Options::noAudio)},
        {"--fps", "N", "window: frame cap (default: the game's 30)",
         [](Options& o, std::string_view v) {
             long long n = 0;
             if (!ParseWhole(v, 1, 1000, n)) return Bad("--fps", v, "a frame rate from 1 to 1000");
             o.fps = static_cast<int>(n);
             return std::string();
         }},
        {"--window", "WxH", "window: size in pixels (default 540x960)",
         [](Options& o, std::string_view v) {
             // Splits at the first x of either case, so 540x960 gives 540 and 960. A second x
             // stays in the height part, where ParseWhole refuses it.
             const size_t x = v.find_first_of("xX");
             long long w = 0, h = 0;
             if (x == std::string_view::npos || !ParseWhole(v.substr(0, x), 64, 16384, w) ||
                 !ParseWhole(v.substr(x + 1), 64, 16384, h))
                 return Bad("--window", v, "a size WxH with each side from 64 to 16384, e.g. 540x960");
             o.windowWidth = static_cast<int>(w);
             o.windowHeight = static_cast<int>(h);
             return std::string();
         }},
        {"--safe-area", "T,B[,L,R]",
         "window: pixels a notch, rounded corners or a home indicator hide at the top and bottom (and left and "
         "right); default 0,0",
         [](Options& o, std::string_view v) {
             long long n[4] = {0, 0, 0, 0};
             int count = 0;
             bool ok = true;
             // The test is <= so that an empty last part is still visited and "47," is refused.
             // For "47,34" the first pass stores 47 and moves start to 3; the second stores 34 and
             // moves start to 6, past the length of 5, which ends the loop with count 2.
             for (size_t start = 0; ok && start <= v.size(); ++count) {
                 size_t comma = v.find(',', start);
                 if (comma == std::string_view::npos) comma = v.size();
                 // count < 4 has to come first: it stops a fifth part before n[4] would be
                 // touched.
                 ok = count < 4 && ParseWhole(v.substr(start, comma - start), 0, 16384, n[count]);
                 start = comma + 1;
             }
             if (!ok || (count != 2 && count != 4))
                 return Bad("--safe-area", v, "pixel counts T,B or T,B,L,R from 0 up, e.g. 47,34");
             // With two parts, left and right keep the zeros that n began with.
             o.safeTop = static_cast<int>(n[0]);
             o.safeBottom = static_cast<int>(n[1]);
             o.safeLeft = static_cast<int>(n[2]);
             o.safeRight = static_cast<int>(n[3]);
             return std::string();
         }},
        {"--show-fps", nullptr, "window: show the frame rate; headless: print the game logic time per frame", Switch(&Options::showFps)},
        {"--frame-log", "FILE", "window: per frame, work ms, swap ms, draws, triangles, texture uploads",
         Text(&Options::frameLogFile)},
        {"--screenshot", "FILE", "window: write a PNG of the frame at --at S and exit",
         Text(&Options::screenshotFile)},
        {"--at", "S", "window: game time of the --screenshot",
         [](Options& o, std::string_view v) {
             // Zero is allowed, unlike for --seconds: CheckCombination takes a negative
             // screenshotAt as not given, so 0 is a real time.
             double s = 0;
             if (!ParseReal(v, s) || s < 0 || s > 1e7) return Bad("--at", v, "a game time of 0 seconds or more");
             o.screenshotAt = s;
             return std::string();
         }},
        {"--ads-config", "URL|FILE", "the ad configuration: http(s):// or file:// URL, or a file",
         [](Options& o, std::string_view v) {
             // A file path is valid too, so only text with "://" and another scheme can be
             // recognised as a mistake.
             if (UnknownScheme(v)) return Bad("--ads-config", v, "an http://, https:// or file:// URL or a file");
             o.adsConfigUrl = std::string(v);
             return std::string();
         }},
        {"--ad-server", "URL", "base address of the ad-id server ('' for no ad-id request)",
         [](Options& o, std::string_view v) {
             // An empty value has a meaning here, and ParseCommandLine exempts this flag from its
             // empty-value check so that it gets this far.
             if (!v.empty() && !HasScheme(v, {"http://", "https://"}))
                 return Bad("--ad-server", v, "an http:// or https:// address (or '' for none)");
             o.adServerUrl = std::string(v);
             return std::string();
         }},
        {"--analytics-url", "URL", "collector that analytics events are also posted to",
         [](Options& o, std::string_view v) {
             if (!HasScheme(v, {"http://", "https://"}))
                 return Bad("--analytics-url", v, "an http:// or https:// address");
             o.analyticsUrl = std::string(v);
             return std::string();
         }},
        {"--no-ads", nullptr, "show no ads", Switch(&Options::noAds)},
        {"--consent", "ads=0|1,analytics=0|1",
         "the player's consent for this run: personalised ads, analytics (headless default: yes, yes)",
         [](Options& o, std::string_view v) {
             // Parsed into a local, so o.consent changes only when the whole text was accepted.
             ConsentChoice c;
             std::string why;
             if (!Consent::Parse(v, c, why)) return Bad("--consent", v, "ads=0|1,analytics=0|1 (" + why + ")");
             o.consent = c;
             return std::string();
         }},
        {"--help", nullptr, "show this text", [](Options& o, std::string_view) {
             // Only marks the command: parsing goes on, so a mistake in a later flag is still
             // reported instead of the help.
             o.command = Command::Help;
             return std::string();
         }},
    };
    return flags;
}

// Matches whole names, so an abbreviation such as --lev is not found and gives null. Because -h
// becomes --help here, both lead to the same row.
const Flag* FindFlag(std::string_view name) {
    if (name == "-h") name = "--help";
    for (const Flag& f : Flags())
        if (name == f.name) return &f;
    return nullptr;
}

// Works on the finished options and not on the flags in turn, so their order does not matter:
// --screenshot fails with --headless whichever comes first. Returns the first conflict found, or
// an empty string.
std::string CheckCombination(const Options& o) {
    if (!o.screenshotFile.empty() && o.screenshotAt < 0) return "--screenshot needs --at S (the game time of the shot)";
    if (o.screenshotFile.empty() && o.screenshotAt >= 0) return "--at needs --screenshot FILE";
    if (!o.screenshotFile.empty() && o.headless) return "--screenshot needs the window; it cannot be used with --headless";
    if (!o.frameLogFile.empty() && o.headless) return "--frame-log needs the window; it cannot be used with --headless";
    if (o.passes > 1 && !o.headless) return "--passes needs --headless (a window run is played once)";
    // Headless is the reference screen, so its runs never depend on a layout.
    if ((o.safeTop > 0 || o.safeBottom > 0 || o.safeLeft > 0 || o.safeRight > 0) && o.headless)
        return "--safe-area needs the window; headless runs use the reference screen";
    return {};
}

}  // namespace

// Gives the run's length in game seconds. The -1 for a window run is a value that --seconds cannot
// produce, so a caller can tell that no time was set.
double RunSeconds(const Options& options) {
    if (options.seconds > 0) return options.seconds;
    return options.headless ? kDefaultHeadlessSeconds : -1;
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    size_t i = 0;
    // Just the first argument is looked at for a command word. These commands have flags of their
    // own, such as --out and --workers, which the table does not know, so their arguments are
    // copied without a check.
    if (!args.empty() && (args[0] == "solve" || args[0] == "verify")) {
        o.command = args[0] == "solve" ? Command::Solve : Command::Verify;
        o.commandArgs.assign(args.begin() + 1, args.end());
        return r;
    }
    // Holds rows and not the names as typed, so -h followed by --help counts as a repeat.
    std::vector<const Flag*> seen;
    for (; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // The size test also protects arg[0] from an empty argument. A lone "-" is refused here,
        // yet works after --log, because a value is consumed together with its flag.
        if (arg.size() < 2 || arg[0] != '-') {
            r.error = "unexpected argument '" + std::string(arg) + "'";
            return r;
        }
        std::string_view name = arg;
        std::string_view value;
        bool inlineValue = false;
        // Only the first equals sign splits, so --data-dir=a=b gives the value "a=b". The short
        // form is not split: "-h=1" is looked up whole and is unknown.
        if (const size_t eq = arg.find('='); eq != std::string_view::npos && arg.substr(0, 2) == "--") {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const Flag* flag = FindFlag(name);
        if (!flag) {
            r.error = "unknown option '" + std::string(name) + "'";
            return r;
        }
        for (const Flag* s : seen) {
            if (s == flag) {
                r.error = std::string(flag->name) + " is given twice";
                return r;
            }
        }
        seen.push_back(flag);
        if (!flag->valueName) {
            if (inlineValue) {
                r.error = std::string(flag->name) + " takes no value";
                return r;
            }
        } else if (!inlineValue) {
            // A following argument that starts with two dashes is taken as the next flag, so
            // "--level --headless" reports a missing value. One dash is let through: "--log -"
            // works, and "--level -5" reaches the setter, whose range check answers. A value that
            // does begin with two dashes can be given after an equals sign.
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                r.error = std::string(flag->name) + " needs a value: " + flag->name + " " + flag->valueName;
                return r;
            }
            // Moves the index on as well, or the loop would read the value as the next flag.
            value = args[++i];
        }
        // Catches both "--level=" and an empty argument after the flag, before a setter could
        // store an empty file name.
        if (flag->valueName && value.empty() && std::string_view(flag->name) != "--ad-server") {
            r.error = std::string(flag->name) + " needs a value: " + flag->name + " " + flag->valueName;
            return r;
        }
        // Values of earlier flags stay in the options when a later one fails, so callers must look
        // at error before they use them.
        if (std::string e = flag->set(o, value); !e.empty()) {
            r.error = std::move(e);
            return r;
        }
    }
    // Help goes ahead of a bad combination: "--help --passes 5" without --headless gives no error.
    if (o.command == Command::Help) return r;
    r.error = CheckCombination(o);
    return r;
}

ParseResult ParseCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // Starts at 1 because argv[0] is by convention the program's name; with an argc of 0 the loop
    // does not run.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return ParseCommandLine(args);
}

// The options part comes from Flags(), so a new row appears without a change here. The script,
// button and key lists are fixed text and must be kept in step by hand.
std::string UsageText() {
    std::string s =
        "usage: tints [options]            play (a window; --headless for none)\n"
        "       tints solve --level N --out FILE [--levels FILE] [--after-seq FILE]\n"
        "                   [--seconds-limit S] [--max-runs N] [--workers N] [--progress]\n"
        "                                  find a finger script that completes level N\n"
        "       tints verify [--levels FILE] [--after-seq FILE] [--solutions DIR] [--level N] [--workers N]\n"
        "                                  replay the stored solution of every level\n"
        "\noptions:\n";
    for (const Flag& f : Flags()) {
        std::string left = std::string("  ") + f.name;
        if (f.valueName) left += std::string(" ") + f.valueName;
        // Pads the left column to 26 characters so that the help texts line up: "  --level N" has
        // 11 and gets 15 spaces. A longer entry, such as the one for --consent, gets two spaces
        // and pushes its help text to the right.
        if (left.size() < 26) left.resize(26, ' ');
        else left += "  ";
        s += left + f.help + "\n";
    }
    s +=
        "\nFinger script lines (game time in seconds; '#' starts a comment):\n"
        "  1.5 down         the finger touches the screen\n"
        "  3 up             the finger lets go\n"
        "  4 tap 0.5 0.3    a press and release at x, y (0..1, origin bottom-left)\n"
        "  4 click Btn_Next from then on, press the button of that name once it can be pressed\n"
        "\nButtons a script can click by name:\n"
        "  Btn_Watch        continue offer: watch the video and play on\n"
        "  Btn_Skip         continue offer: no, thanks (shown after 2 s)\n"
        "  Btn_Next         level complete: the next level\n"
        "  Btn_Settings     intro: the gear, opens the settings panel\n"
        "  Btn_Sound        settings: sound effects on or off\n"
        "  Btn_Music        settings: music on or off\n"
        "  Btn_Haptics      settings: vibration on or off\n"
        "  Btn_Close        settings: close the panel\n"
        "  uSettings        settings: the panel's backdrop (takes a press, so nothing behind starts)\n"
        "  Btn_Privacy      settings: the consent dialog\n"
        "  Btn_ConsentAds   consent: personalised ads yes or no (the row switches)\n"
        "  Btn_ConsentAnalytics  consent: analytics on or off\n"
        "  Btn_ConsentAccept     consent: keep the two answers as shown\n"
        "  Btn_ConsentDecline    consent: no to both\n"
        "  Btn_Triple       level complete: x3 coins by a rewarded video, once per level\n"
        "  Btn_Shop         intro: the shop\n"
        "  Btn_TabSkins     shop: the ball skins\n"
        "  Btn_TabTrails    shop: the trail styles\n"
        "  Btn_Buy          shop: buy the item pressed last\n"
        "  Btn_Equip        shop: wear it from now on\n"
        "  Btn_ShopClose    shop: close it\n"
        "  shop items (while their tab is shown; pressing one tries it on):\n";
    std::string items;
    for (const shop::ShopItem& item : shop::Catalogue()) {
        // Tested before the id is added, so a line may pass 70 characters by one id: 68 plus a
        // space and a nine-letter id make 78, and the next item starts a new line.
        if (items.size() > 70) {
            s += "   " + items + "\n";
            items.clear();
        }
        items += std::string(" ") + item.id;
    }
    // Writes the last, partly filled line, which the loop leaves behind; an empty catalogue adds
    // nothing.
    if (!items.empty()) s += "   " + items + "\n";
    s +=
        "\nIn a window: hold the left mouse button (or a finger) to twist, let go to spread.\n"
        "  Esc              pause; a click or tap resumes (so does one after the window was left)\n"
        "  F11              fullscreen on or off\n"
        "  Backspace        restart the level\n"
        "  Space            start a jump (a designer's aid)\n"
        "  Left, Right      arrow keys: preview the background colour sets, where the scene allows\n"
        "\nExit codes: 0 done, 1 the run could not go on (no display, stuck game), 2 bad arguments.\n";
    return s;
}

}  // namespace tints
