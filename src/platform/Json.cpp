/*
 * Builds JSON text by appending to a single string, out_. Value methods first call BeforeValue,
 * which settles the comma and any pending line break from the shared nesting state, and then
 * append their own text. Open and Close move depth_, and Key leaves a flag so that the value after
 * it gets no comma. The caller must pair keys with values and openings with closings. The free
 * functions hold no state: they escape strings and format numbers for the writer or for direct
 * use.
 */
#include "platform/Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tints {

namespace {

const char kHex[] = "0123456789abcdef";

void AppendEscape(std::string& out, unsigned c) {
    out += "\\u00";
    out += kHex[(c >> 4) & 0xf];
    out += kHex[c & 0xf];
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when the bytes there are not one
// (stray continuation bytes, overlong forms, surrogates, values past U+10FFFF, cut-off ends).
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = b(i);
    size_t n = 0;
    unsigned lo = 0x80, hi = 0xbf;  // allowed range of the second byte
    // 0xc0 and 0xc1 are left out because they could start only overlong forms of ASCII.
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        if (c == 0xe0) lo = 0xa0;
        // Without this limit ED A0 80 would pass, which encodes the surrogate U+D800.
        if (c == 0xed) hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        if (c == 0xf0) lo = 0x90;
        if (c == 0xf4) hi = 0x8f;
    } else {
        return 0;
    }
    // Must come before the reads below, which would otherwise run past the end of a cut-off
    // sequence.
    if (i + n > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xbf) return 0;
    return n;
}

// Tries ever more digits until the text reads back to the same value: 0.1f gives "0.1",
// not "0.100000001".
template <class T>
void AppendShortest(std::string& out, T v, int minDigits, int maxDigits) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // -0 compares equal to 0, so this assignment drops the sign that printf would print.
    if (v == 0) v = 0;  // -0 reads as 0, as in the log lines
    char buf[40];
    // The float 1/3 fails to read back at 6 and 7 digits and stops at 8 with 0.33333334.
    for (int digits = minDigits; digits <= maxDigits; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        T back;
        if constexpr (sizeof(T) == sizeof(float)) {
            back = std::strtof(buf, nullptr);
        } else {
            back = std::strtod(buf, nullptr);
        }
        if (back == v) break;
    }
    out += buf;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    if (c < 0x20 || c == 0x7f) {
                        AppendEscape(out, c);
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        const size_t n = Utf8SequenceLength(text, i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
        } else {
            out.append(text.data() + i, n);
            i += n;
        }
    }
    out += '"';
}

// 9 significant digits identify any float and 17 any double, so the last try reads back exactly.
void AppendJsonNumber(std::string& out, float v) { AppendShortest(out, v, 6, 9); }
void AppendJsonNumber(std::string& out, double v) { AppendShortest(out, v, 15, 17); }

void JsonWriter::BeforeValue() {
    // The comma went out before the key, so the value follows the colon directly.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // In [1,2] the 1 finds first set and clears it, so the 2 gets a comma. Top-level values get
    // none.
    if (depth_ > 0) {
        bool& first = first_[depth_ < kMaxDepth ? depth_ : kMaxDepth - 1];
        if (!first) out_ += ',';
        first = false;
    }
    if (lineBreak_) out_ += '\n';
    lineBreak_ = false;
}

void JsonWriter::Open(char c) {
    // Runs before depth_ grows, because the comma belongs to the enclosing level.
    BeforeValue();
    out_ += c;
    ++depth_;
    first_[depth_ < kMaxDepth ? depth_ : kMaxDepth - 1] = true;
}

void JsonWriter::Close(char c) {
    if (depth_ == 0) return;  // unbalanced: keep the text valid rather than add a stray bracket
    if (lineBreak_) out_ += '\n';
    lineBreak_ = false;
    out_ += c;
    --depth_;
    afterKey_ = false;
}

JsonWriter& JsonWriter::BeginObject() {
    Open('{');
    return *this;
}
JsonWriter& JsonWriter::EndObject() {
    Close('}');
    return *this;
}
JsonWriter& JsonWriter::BeginArray() {
    Open('[');
    return *this;
}
JsonWriter& JsonWriter::EndArray() {
    Close(']');
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    BeforeValue();
    AppendJsonString(out_, name);
    out_ += ':';
    // Set last, since BeforeValue above would clear it.
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
    BeforeValue();
    AppendJsonString(out_, text);
    return *this;
}

JsonWriter& JsonWriter::Number(float v) {
    BeforeValue();
    AppendJsonNumber(out_, v);
    return *this;
}

JsonWriter& JsonWriter::Number(double v) {
    BeforeValue();
    AppendJsonNumber(out_, v);
    return *this;
}

JsonWriter& JsonWriter::Integer(long long v) {
    BeforeValue();
    // The longest value, -9223372036854775808, takes 20 characters and the terminator.
    char buf[24];
    std::snprintf(buf, sizeof buf, "%lld", v);
    out_ += buf;
    return *this;
}

JsonWriter& JsonWriter::Bool(bool v) {
    BeforeValue();
    out_ += v ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::Array(Vec2 v) {
    BeginArray();
    Number(v.x);
    Number(v.y);
    return EndArray();
}

JsonWriter& JsonWriter::Array(Vec3 v) {
    BeginArray();
    Number(v.x);
    Number(v.y);
    Number(v.z);
    return EndArray();
}

JsonWriter& JsonWriter::LineBreak() {
    // Only noted here, because the comma of a following value must come before the break. Repeated
    // calls still give one break.
    lineBreak_ = true;
    return *this;
}

// first_ needs no reset: Open sets a level's entry before a value there reads it.
void JsonWriter::Clear() {
    out_.clear();
    depth_ = 0;
    afterKey_ = false;
    lineBreak_ = false;
}

}  // namespace tints
