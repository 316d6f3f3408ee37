/*
 * Writes and reads 16-bit PCM WAV files. The writer puts down a header with zero sizes first,
 * counts frames as samples are appended, and goes back in Close to store the real sizes. A failed
 * write is remembered in failed_, which stops later writes and makes Close report failure. The
 * reader loads the whole file into memory and walks its chunks until it has a format followed by
 * data.
 */
#include "audio/WavFile.h"

#include <cerrno>
#include <cstring>

namespace tints {

namespace {

void Put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void Put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
uint32_t Get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void Header(unsigned char (&h)[44], int rate, int channels, uint64_t frames) {
    const uint32_t data = static_cast<uint32_t>(frames * static_cast<uint64_t>(channels) * 2);
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file, so the 44-byte header adds 36. One
    // second of 48000 Hz stereo has 192000 data bytes and stores 192036 here.
    Put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);  // PCM
    Put16(h + 22, static_cast<uint16_t>(channels));
    Put32(h + 24, static_cast<uint32_t>(rate));
    Put32(h + 28, static_cast<uint32_t>(rate * channels * 2));
    Put16(h + 32, static_cast<uint16_t>(channels * 2));
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, data);
}

}  // namespace

bool WavWriter::Open(const std::string& path, int sampleRate, int channels, std::string& error) {
    // Finishes a file that is still open, so its sizes are stored before the handle is replaced.
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = std::strerror(errno);
        return false;
    }
    channels_ = channels;
    frames_ = 0;
    failed_ = false;
    rate_ = sampleRate;
    unsigned char h[44];
    Header(h, sampleRate, channels, 0);
    // A failed header write does not make Open return false; it shows up in the next Write or in
    // Close.
    failed_ = std::fwrite(h, 1, sizeof h, file_) != sizeof h;
    return true;
}

bool WavWriter::Write(const int16_t* samples, size_t frames) {
    if (!file_ || failed_) return false;
    // The file is little-endian, as every machine we build for.
    const size_t n = frames * static_cast<size_t>(channels_);
    if (std::fwrite(samples, sizeof(int16_t), n, file_) != n) failed_ = true;
    frames_ += frames;
    return !failed_;
}

bool WavWriter::Close() {
    // Without an open file this repeats the last outcome, so a second Close, such as the
    // destructor's, does no harm.
    if (!file_) return !failed_;
    unsigned char h[44];
    Header(h, rate_, channels_, frames_);
    bool ok = !failed_ && std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h;
    // fclose stands first so the file is closed even after an earlier failure. It also flushes
    // buffered data, so a full disk may only show here.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    failed_ = !ok;
    return ok;
}

bool ReadWav(const std::string& path, WavData& out, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a WAV file";
        return false;
    }
    // Chunks start after "RIFF", the size and "WAVE", 12 bytes in.
    size_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = Get32(&bytes[at + 4]);
        const size_t body = at + 8;
        if (body + size > bytes.size()) break;
        // The 16 bytes are needed because the sample width is read from bytes 14 and 15 of the
        // chunk.
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
            if (Get16(&bytes[body]) != 1 || Get16(&bytes[body + 14]) != 16) {
                error = "not 16-bit PCM";
                return false;
            }
            out.channels = Get16(&bytes[body + 2]);
            out.sampleRate = static_cast<int>(Get32(&bytes[body + 4]));
            haveFormat = true;
        } else if (std::memcmp(&bytes[at], "data", 4) == 0 && haveFormat) {
            out.samples.resize(size / 2);
            for (size_t i = 0; i < out.samples.size(); ++i)
                out.samples[i] = static_cast<int16_t>(Get16(&bytes[body + 2 * i]));
            return true;
        }
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14. Unknown
        // chunks, and data ahead of the format, are skipped this way.
        at = body + size + (size & 1);
    }
    error = "no 16-bit PCM data";
    return false;
}

}  // namespace tints
