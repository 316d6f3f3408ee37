// 16-bit PCM WAV files: the offline render of --audio-out writes one, the tests read
// them back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tints {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter() { Close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False, with the reason, when the file cannot be created.
    bool Open(const std::string& path, int sampleRate, int channels, std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    // Interleaved frames. False once a write failed (the disk is full, say).
    bool Write(const int16_t* samples, size_t frames);
    // Fills in the sizes and closes; false when that failed.
    bool Close();

private:
    std::FILE* file_ = nullptr;
    int rate_ = 48000;
    int channels_ = 2;
    uint64_t frames_ = 0;
    bool failed_ = false;
};

struct WavData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
};

// Reads a 16-bit PCM file; false with the reason when it is not one.
bool ReadWav(const std::string& path, WavData& out, std::string& error);

}  // namespace tints
