/*
 * Answers product, version and platform queries from compile-time choices: the preprocessor keeps
 * one platform branch per build, so nothing is detected at run time.
 */
#include "platform/AppInfo.h"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

#ifndef TINTS_VERSION
#define TINTS_VERSION "0.0.0"
#endif

namespace tints {

std::string_view ProductName() { return "Tints"; }

std::string_view Version() { return TINTS_VERSION; }

std::string_view PlatformName() {
    // Android defines __linux__ too, so it is asked first.
#if defined(__ANDROID__)
    return "Android";
#elif defined(__EMSCRIPTEN__)
    return "Web";
#elif defined(__linux__)
    return "Linux";
#elif defined(__APPLE__) && TARGET_OS_IPHONE
    // iOS defines __APPLE__ too, so it must be asked before the plain Apple branch.
    return "iOS";
#elif defined(__APPLE__)
    return "macOS";
#elif defined(_WIN32)
    return "Windows";
#else
    return "Unknown";
#endif
}

}  // namespace tints
