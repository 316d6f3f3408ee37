// Small text helpers for the game's own text formats (level text, after-sequence
// list, camera angle list, reward block names). Allocation is fine here: these run
// at level build time, never per frame.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tints {

// Splits at every occurrence of sep, keeping empty parts: "a//b" gives three parts,
// a trailing separator an empty last part, an empty text one empty part.
inline std::vector<std::string> SplitKeep(std::string_view text, std::string_view sep) {
    std::vector<std::string> parts;
    if (sep.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    size_t from = 0;
    for (;;) {
        size_t at = text.find(sep, from);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(from));
            return parts;
        }
        parts.emplace_back(text.substr(from, at - from));
        from = at + sep.size();
    }
}

// The text with every character of `chars` removed.
inline std::string RemoveChars(std::string_view text, std::string_view chars) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (chars.find(c) == std::string_view::npos) out.push_back(c);
    return out;
}

inline bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

inline std::string_view TrimSpaces(std::string_view t) {
    const char* ws = " \t\r\n";
    size_t b = t.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    size_t e = t.find_last_not_of(ws);
    return t.substr(b, e - b + 1);
}

// A whole 32-bit decimal integer, optional sign, surrounding white space allowed.
// Anything else (empty, "0.5", "12a", out of range) is false and leaves out alone.
inline bool ParseInt32(std::string_view text, int& out) {
    std::string_view t = TrimSpaces(text);
    if (t.empty()) return false;
    size_t i = 0;
    bool neg = false;
    if (t[0] == '+' || t[0] == '-') {
        neg = t[0] == '-';
        i = 1;
    }
    if (i >= t.size()) return false;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > 2147483648LL) return false;
    }
    if (neg) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// A finite decimal number ("1.5", "-60", "1e2"), surrounding white space allowed.
inline bool ParseFloat(std::string_view text, float& out) {
    std::string t(TrimSpaces(text));
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    float v = std::strtof(t.c_str(), &end);
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace tints
