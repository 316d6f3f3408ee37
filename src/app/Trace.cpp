#include "app/Trace.h"

#include <cerrno>
#include <cstring>

#include "game/GameManager.h"
#include "platform/Engine.h"

namespace tints {

bool TraceWriter::Open(const std::string& path, std::string& error) {
    Close();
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
    std::fwrite(json_.Text().data(), 1, json_.Text().size(), file_);
    std::fputc('\n', file_);
}

void TraceWriter::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

}  // namespace tints
