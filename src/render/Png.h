// PNG files of frames (--screenshot), compressed with zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tints::render {

// rgba: width * height * 4 bytes, rows top to bottom. False with a message when the
// file cannot be written; a half-written file is never left under `path`.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string* error);

}  // namespace tints::render
