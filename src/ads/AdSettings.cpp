/*
 * Holds the ad settings of the run and derives from them the installed ad network and the
 * configuration address. ApplyAdSettings stores a copy that CurrentAdSettings hands out by
 * reference, so a later apply changes what earlier callers see through it. ConfigUrl takes the
 * explicit address first, then the build's, and sends plain paths through FileUrl.
 */
#include "ads/AdSettings.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "ads/AdBuildSettings.h"
#include "ads/AdsDisplay.h"
#include "platform/AdSdk.h"
#include "platform/HouseAds.h"

namespace tints::Ads {

namespace {

// Created on first use, so CurrentAdSettings gives the struct's defaults until ApplyAdSettings has
// run.
AdSettings& Stored() {
    static AdSettings settings;
    return settings;
}

bool HasScheme(const std::string& url) {
    // The second test catches the short form file:/path, which has no double slash.
    return url.find("://") != std::string::npos || url.rfind("file:", 0) == 0;
}

// "assets" next to the executable (an installed game), else the source tree's (a build
// run from its build folder).
std::filesystem::path DefaultAssetsDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path besideExe = exe.parent_path() / "assets";
        if (std::filesystem::is_directory(besideExe, ec)) return besideExe;
    }
    const std::string_view source = SourceAssetsDir();
    if (!source.empty() && std::filesystem::is_directory(std::filesystem::path(source), ec)) return source;
    return "assets";
}

}  // namespace

void ApplyAdSettings(const AdSettings& settings) {
    Stored() = settings;
    AdsDisplay::serverIp = settings.serverIp ? *settings.serverIp : std::string(BuiltInAdServer());
    if (!settings.enabled) {
        AdSdk::Install(nullptr);
        return;
    }
    AdSdk::Install(std::make_shared<AdSdk::HouseAds>(
        settings.personPresent ? AdSdk::HouseAds::Viewer::Person : AdSdk::HouseAds::Viewer::Automatic));
}

const AdSettings& CurrentAdSettings() { return Stored(); }

std::string FileUrl(const std::string& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // If no absolute path can be formed, the path is used as given. Normalising is purely textual:
    // /game/./assets/../a.txt becomes /game/a.txt.
    const std::string text =
        (ec ? std::filesystem::path(path) : absolute).lexically_normal().generic_string();
    static const char* kHex = "0123456789ABCDEF";
    std::string url = "file://";
    // Unsigned, because a negative char would index kHex out of bounds below.
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url.push_back(static_cast<char>(c));
        } else {
            // A space, 0x20, gives the digits 2 and 0, so %20.
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    return url;
}

std::string ConfigUrl(const AdSettings& settings) {
    if (!settings.configUrl.empty())
        return HasScheme(settings.configUrl) ? settings.configUrl : FileUrl(settings.configUrl);
    const std::string builtIn(BuiltInAdsConfigUrl());
    if (HasScheme(builtIn)) return builtIn;
    const std::filesystem::path dir =
        settings.assetsDir.empty() ? DefaultAssetsDir() : std::filesystem::path(settings.assetsDir);
    // An absolute built-in path replaces dir altogether.
    return FileUrl((dir / builtIn).string());
}

}  // namespace tints::Ads
