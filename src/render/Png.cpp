/*
 * Writes an RGBA image as a PNG file. The rows get their filter bytes, zlib packs them into a
 * single IDAT chunk, and the whole file is put together in memory before the disk is touched. It
 * is written under a temporary name and renamed to path only once it has been closed without
 * error.
 */
#include "render/Png.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tints::render {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The length written above counts the data alone, while the CRC covers type and data but not
    // the length. For the empty IEND it covers just the four type bytes.
    uLong crc = crc32(0, &out[start], static_cast<uInt>(out.size() - start));
    Put32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool WritePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba, std::string* error) {
    if (w <= 0 || h <= 0 || rgba.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
        *error = "no image to write";
        return false;
    }
    // Each row starts with filter type 0 (none).
    const size_t row = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> raw;
    raw.reserve((row + 1) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        const uint8_t* src = &rgba[static_cast<size_t>(y) * row];
        raw.insert(raw.end(), src, src + row);
    }
    // Room for the worst case, so an image that grows when packed still fits; compress2 then sets
    // packedSize to the real length.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
        *error = "zlib could not compress the image";
        return false;
    }
    packed.resize(packedSize);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(w));
    Put32(header, static_cast<uint32_t>(h));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter set, no interlace
    Chunk(file, "IHDR", header);
    Chunk(file, "IDAT", packed);
    Chunk(file, "IEND", {});

    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        *error = "cannot create '" + tmp + "': " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose runs even after a short write, and its result counts because it flushes what stdio
    // still holds.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace tints::render
