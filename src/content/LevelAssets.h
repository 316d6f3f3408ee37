// Where the level text and the after-sequence list come from: a file given on the
// command line, else assets/ beside the binary or in the working directory, else the
// copies compiled into the game (BuiltinLevels.cpp, kept equal to assets/ by a test).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tints::content {

std::string_view BuiltinLevelText();
std::string_view BuiltinAfterSequence();

struct LevelTexts {
    std::shared_ptr<const std::string> levels;
    std::shared_ptr<const std::string> afterSequence;
    std::string levelsFrom;  // the file read, or "built-in"
    std::string afterSequenceFrom;
};

// levelsFile / afterSeqFile override; assetsDir empty: search (see FindAssetsDir).
// Never fails: an unreadable file logs an error and the built-in copy stands in.
LevelTexts LoadLevelTexts(const std::string& levelsFile, const std::string& afterSeqFile,
                          const std::string& assetsDir);

// The first of <binary dir>/assets, <binary dir>/../assets, <binary dir>/../../assets,
// ./assets that holds levels.txt; empty when none does.
std::filesystem::path FindAssetsDir();

// Whole file, at most kMaxTextBytes; false (with `error` set) when it cannot be read.
constexpr size_t kMaxTextBytes = 4 * 1024 * 1024;
bool ReadTextFile(const std::filesystem::path& path, std::string& out, std::string& error);

}  // namespace tints::content
