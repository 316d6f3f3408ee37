// Any answer of the ad-id server.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ads/AdsDisplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tints::Ads::AdsDisplay::ParseIdAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
