#pragma once
// Who and where we are: used for save keys, the HTTP user agent and per-platform ad settings.

#include <string_view>

namespace tints {

// "Tints".
std::string_view ProductName();
// The project version from the build, e.g. "0.1.0".
std::string_view Version();
// "Linux", "Android", "iOS", "macOS", "Windows", "Web" or "Unknown".
std::string_view PlatformName();

}  // namespace tints
