// Any answer of the configuration server, on each platform the file distinguishes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ads/AdsConfigProvider.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tints::Engine engine;
    auto* provider = tints::GameObject::Create("Ads")->AddComponent<tints::Ads::AdsConfigProvider>();
    // All three passes share one provider, so currentConfig carries what the Android pass parsed
    // into the iOS and Linux passes. On Linux no id key applies, yet each still consumes its value
    // line.
    for (const char* platform : {"Android", "iOS", "Linux"}) {
        provider->platform = platform;
        provider->ParseServerData(text);
    }
    return 0;
}
