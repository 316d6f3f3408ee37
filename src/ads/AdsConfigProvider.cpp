#include "ads/AdsConfigProvider.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "ads/AdSettings.h"
#include "game/TextUtil.h"
#include "platform/AppInfo.h"
#include "platform/Http.h"
#include "platform/Log.h"

namespace tints::Ads {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Lines as an editor shows them: ended by LF, CR LF or a lone CR (old Mac files), so a
// file saved with any of them reads the same. A UTF-8 byte order mark is not text.
std::vector<std::string_view> SplitLines(std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

// from_chars takes no leading '+'; the file may have one.
std::string_view WithoutPlus(std::string_view s) {
    if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
    return s;
}

std::optional<int> ParseInt(std::string_view s) {
    s = WithoutPlus(s);
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// Not from_chars: the web build's C++ library has no floating-point from_chars.
std::optional<float> ParseNumber(std::string_view s) {
    s = WithoutPlus(s);
    float v = 0;
    if (!ParseFloat(s, v)) return std::nullopt;
    return v;
}

enum class KeyPlatform { Every, Android, IOS };

struct KeyRule {
    std::string_view key;
    KeyPlatform platform;
    std::string AdsConfig::*id;  // null for the two number keys
};

constexpr KeyRule kKeys[] = {
    {"Ads enabled", KeyPlatform::Every, nullptr},
    {"AdsTime", KeyPlatform::Every, nullptr},
    {"Banner", KeyPlatform::Android, &AdsConfig::bannerId},
    {"Interstitial", KeyPlatform::Android, &AdsConfig::interstitialId},
    {"Rewarded Video", KeyPlatform::Android, &AdsConfig::rewardedVideoId},
    {"Banner (iOS)", KeyPlatform::IOS, &AdsConfig::bannerId},
    {"Interstitial (iOS)", KeyPlatform::IOS, &AdsConfig::interstitialId},
    {"Rewarded Video (iOS)", KeyPlatform::IOS, &AdsConfig::rewardedVideoId},
};

bool Applies(KeyPlatform p, std::string_view platform) {
    switch (p) {
        case KeyPlatform::Every:
            return true;
        case KeyPlatform::Android:
            return platform == "Android";
        case KeyPlatform::IOS:
            return platform == "iOS";
    }
    return false;
}

}  // namespace

AdsConfigProvider::AdsConfigProvider()
    : urlEncoded(EncodeUrl(ConfigUrl(CurrentAdSettings()))), platform(PlatformName()) {}

// The notification's subscribers belong to the original; a copy starts with none.
AdsConfigProvider::AdsConfigProvider(const AdsConfigProvider& o)
    : Behaviour<AdsConfigProvider>(o),
      urlEncoded(o.urlEncoded),
      platform(o.platform),
      currentConfig(o.currentConfig),
      http(o.http) {}

std::vector<uint8_t> AdsConfigProvider::EncodeUrl(std::string_view url) {
    return std::vector<uint8_t>(url.begin(), url.end());
}

// Bytes outside ASCII cannot be part of an address; they read as '?'.
std::string AdsConfigProvider::DecodeUrl(const std::vector<uint8_t>& bytes) {
    std::string url;
    url.reserve(bytes.size());
    for (uint8_t b : bytes) url.push_back(b < 0x80 ? static_cast<char>(b) : '?');
    return url;
}

void AdsConfigProvider::LoadConfig() { StartRoutine(LoadConfigFromServer()); }

Routine AdsConfigProvider::LoadConfigFromServer() {
    bool configReceived = false;
    bool defaultConfigProvided = false;
    // One log line per change of what the server does, not one per attempt.
    enum class Answer { None, NoAnswer, TooLarge, HttpError } last = Answer::None;
    float tooLargeWait = 2 * kRetrySeconds;
    for (;;) {
        std::shared_ptr<HttpRequest> request = HttpRequest::Get(DecodeUrl(urlEncoded), http);
        if (CurrentAdSettings().settleFetches) {
            // A reproducible run takes the answer in the frame that asked, whatever the
            // network's speed; the request's own time-out bounds the wait.
            while (!request->IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        co_await Until{[r = request.get()] { return r->IsDone(); }};

        float wait = kRetrySeconds;
        if (request->IsTooLarge()) {
            // Fetching a huge answer again every 30 s costs the player's data: wait longer
            // each time, up to half an hour.
            wait = tooLargeWait;
            tooLargeWait = std::min(tooLargeWait * 2, kLongestRetrySeconds);
            if (last != Answer::TooLarge)
                Log::Warning("AdsConfig: the answer from " + request->Url() + " is too large (" + request->Error() +
                             "); trying again less and less often, at most every " + Num(kLongestRetrySeconds) +
                             " s");
            last = Answer::TooLarge;
        } else if (request->IsNetworkError()) {
            // Nothing is announced; one line shows a wrong address.
            if (last != Answer::NoAnswer)
                Log::Info("AdsConfig: no answer from " + request->Url() + " (" + request->Error() +
                          "), trying again every " + Num(kRetrySeconds) + " s");
            last = Answer::NoAnswer;
        } else if (request->IsHttpError()) {
            if (last != Answer::HttpError)
                Log::Info("AdsConfig: " + request->Url() + " answered HTTP " + Num(request->ResponseCode()) +
                          ", trying again every " + Num(kRetrySeconds) + " s");
            last = Answer::HttpError;
            if (!defaultConfigProvided) {
                defaultConfigProvided = true;
                OnConfigReceived.Raise(currentConfig);
            }
        } else {
            configReceived = true;
            if (OnConfigReceived.SubscriberCount() > 0) {
                if (std::optional<AdsConfig> parsed = ParseServerData(request->Text()))
                    OnConfigReceived.Raise(*parsed);
            }
        }
        if (!request->IsTooLarge()) tooLargeWait = 2 * kRetrySeconds;

        co_await Seconds{wait};
        request.reset();
        if (configReceived) co_return;
    }
}

std::optional<AdsConfig> AdsConfigProvider::ParseServerData(std::string_view serverResponse) {
    const std::vector<std::string_view> lines = SplitLines(serverResponse);
    size_t i = 0;
    while (i < lines.size()) {
        const std::string_view key = Trim(lines[i]);
        const KeyRule* rule = nullptr;
        for (const KeyRule& r : kKeys)
            if (r.key == key) rule = &r;
        if (!rule) {
            i += 1;
            continue;
        }
        if (i + 1 >= lines.size()) {
            Log::Error("AdsConfig: key \"" + std::string(key) +
                       "\" on the last line has no value; configuration ignored");
            return std::nullopt;
        }
        const std::string_view value = Trim(lines[i + 1]);
        if (rule->key == "Ads enabled") {
            const std::optional<int> v = ParseInt(value);
            if (!v) {
                Log::Error("AdsConfig: \"Ads enabled\" wants a whole number, got \"" + std::string(value) +
                           "\"; configuration ignored");
                return std::nullopt;
            }
            currentConfig.adsEnabled = *v == 1;
        } else if (rule->key == "AdsTime") {
            const std::optional<float> v = ParseNumber(value);
            if (!v) {
                Log::Error("AdsConfig: \"AdsTime\" wants a number, got \"" + std::string(value) +
                           "\"; configuration ignored");
                return std::nullopt;
            }
            currentConfig.interstitialCooldown = *v;
        } else if (Applies(rule->platform, platform)) {
            currentConfig.*(rule->id) = std::string(value);
        }
        i += 2;
    }
    return currentConfig;
}

}  // namespace tints::Ads
