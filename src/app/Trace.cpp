/*
 * Appends one JSON line per frame to a stdio file. Open starts a new file and clears the old
 * error, WriteFrame formats into a reused writer and appends, and Close ends the file. The first
 * write error is kept across calls until the next Open, so Close still reports a failure from the
 * middle of a run.
 */
#include "app/Trace.h"

#include <cerrno>
#include <cstring>

#include "game/GameManager.h"
#include "platform/Engine.h"

namespace tints {

bool TraceWriter::Open(const std::string& path, std::string& error) {
    Close();
    writeErrno_ = 0;
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = "--trace: cannot create '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

void TraceWriter::FormatFrame(const Engine& engine, JsonWriter& json) {
    json.Clear();
    json.BeginObject();
    json.Field("t", engine.time.time);
    json.Field("frame", engine.time.frameCount);
    if (const GameManager* gm = GameManager::instance.Get()) AddTraceFields(json, *gm);
    json.EndObject();
}

void TraceWriter::WriteFrame(const Engine& engine) {
    if (!file_) return;
    FormatFrame(engine, json_);
    const bool ok = std::fwrite(json_.Text().data(), 1, json_.Text().size(), file_) == json_.Text().size() &&
                    std::fputc('\n', file_) != EOF;
    if (!ok && writeErrno_ == 0) writeErrno_ = errno ? errno : EIO;
}

bool TraceWriter::Close(std::string* error) {
    // Buffered bytes may reach the disk only in fclose, so a full disk can first show here. An
    // earlier error keeps its place.
    if (file_ && std::fclose(file_) != 0 && writeErrno_ == 0) writeErrno_ = errno ? errno : EIO;
    file_ = nullptr;
    if (writeErrno_ == 0) return true;
    if (error) *error = "--trace: cannot write '" + path_ + "': " + std::strerror(writeErrno_);
    return false;
}

}  // namespace tints
