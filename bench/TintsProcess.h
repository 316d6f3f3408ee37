// The tints that process benchmarks start: the one built next to this bench, or the one
// TINTS_BENCH_TINTS names (an older build to compare with).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string TintsExe() {
    if (const char* named = std::getenv("TINTS_BENCH_TINTS")) return named;
    std::error_code ec;
    return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "tints").string();
}
