// The frame trace (--trace FILE): one JSON object per line and frame, written after the
// frame, so a run can be checked from outside and a fault replayed.
//
// Every line starts with "t" (game time) and "frame"; the game's fields follow, written
// by AddTraceFields (TraceFields.cpp) while a game manager exists. To trace one more
// value, add one line there.
#pragma once

#include <cstdio>
#include <string>

#include "platform/Json.h"

namespace tints {

class Engine;
class GameManager;

// The game's part of a trace line: called with the object already open.
void AddTraceFields(JsonWriter& json, const GameManager& gm);

class TraceWriter {
public:
    TraceWriter() = default;
    ~TraceWriter() { Close(); }
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // False (and a message in error) when the file cannot be created.
    bool Open(const std::string& path, std::string& error);
    // The line of the frame that just ran.
    void WriteFrame(const Engine& engine);
    // False (and a message in error) when a line could not be written (a full disk).
    bool Close(std::string* error = nullptr);
    bool Failed() const { return writeErrno_ != 0; }

    // The line WriteFrame would write, without writing it (tests, the window's overlay).
    static void FormatFrame(const Engine& engine, JsonWriter& json);

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    int writeErrno_ = 0;  // the first failed write
    JsonWriter json_;
};

}  // namespace tints
