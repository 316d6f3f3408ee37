#include "platform/AdSdk.h"

namespace tints::AdSdk {

namespace {
std::mutex g_networkMutex;
std::shared_ptr<AdNetwork> g_network;
}  // namespace

void Install(std::shared_ptr<AdNetwork> network) {
    std::shared_ptr<AdNetwork> old;
    {
        std::lock_guard<std::mutex> lock(g_networkMutex);
        old = std::exchange(g_network, std::move(network));
    }
    // The old network (and its thread) goes away outside the lock.
}

std::shared_ptr<AdNetwork> Installed() {
    std::lock_guard<std::mutex> lock(g_networkMutex);
    return g_network;
}

}  // namespace tints::AdSdk
