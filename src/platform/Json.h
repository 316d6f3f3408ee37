// A small JSON writer: the tools' output files (track dump, frame trace) and the analytics log.
//
// Commas and nesting are tracked for the caller; strings are escaped so the output is
// always valid JSON, even for names that hold control bytes or broken UTF-8 (those bytes
// become U+FFFD). Numbers are written in the shortest form that reads back to the same
// float (or double), so a trace loses nothing; NaN and infinities, which
// JSON cannot hold, are written as null. Clear() keeps the buffer, so a writer reused
// every frame allocates nothing once it has grown.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Math.h"

namespace tints {

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // Inside an object: the name of the next value.
    JsonWriter& Key(std::string_view name);

    JsonWriter& String(std::string_view text);
    JsonWriter& Number(float v);
    JsonWriter& Number(double v);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    JsonWriter& Number(T v) {
        return Integer(static_cast<long long>(v));
    }
    JsonWriter& Bool(bool v);
    JsonWriter& Null();
    // [x, y] and [x, y, z]
    JsonWriter& Array(Vec2 v);
    JsonWriter& Array(Vec3 v);

    // Key and value in one call.
    template <class T>
    JsonWriter& Field(std::string_view name, const T& value) {
        Key(name);
        return Value(value);
    }

    // Starts the next value (or the closing bracket) on a new line, after its comma.
    JsonWriter& LineBreak();

    const std::string& Text() const { return out_; }
    // Empties the text and the nesting, keeping the memory.
    void Clear();
    // Every opened object and array was closed.
    bool Complete() const { return depth_ == 0 && !out_.empty(); }

private:
    static constexpr int kMaxDepth = 32;

    JsonWriter& Integer(long long v);
    JsonWriter& Value(std::string_view v) { return String(v); }
    JsonWriter& Value(const std::string& v) { return String(v); }
    JsonWriter& Value(const char* v) { return String(v); }
    JsonWriter& Value(bool v) { return Bool(v); }
    JsonWriter& Value(float v) { return Number(v); }
    JsonWriter& Value(double v) { return Number(v); }
    JsonWriter& Value(Vec2 v) { return Array(v); }
    JsonWriter& Value(Vec3 v) { return Array(v); }
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    JsonWriter& Value(T v) {
        return Integer(static_cast<long long>(v));
    }

    // Writes the comma before a value when one is due.
    void BeforeValue();
    void Open(char c);
    void Close(char c);

    std::string out_;
    bool first_[kMaxDepth] = {};
    int depth_ = 0;
    bool afterKey_ = false;
    bool lineBreak_ = false;
};

// Appends text as a JSON string literal, quotes included.
void AppendJsonString(std::string& out, std::string_view text);
// The shortest decimal text that reads back to exactly v ("0.1", not "0.100000001");
// -0 is "0"; "null" for NaN and infinities.
void AppendJsonNumber(std::string& out, float v);
void AppendJsonNumber(std::string& out, double v);

}  // namespace tints
