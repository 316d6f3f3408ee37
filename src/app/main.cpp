// Placeholder entry point until the real main loop and command line land.
#include <cstdio>

#include "platform/AppInfo.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::printf("%.*s %.*s (%.*s)\n", static_cast<int>(tints::ProductName().size()),
                tints::ProductName().data(), static_cast<int>(tints::Version().size()),
                tints::Version().data(), static_cast<int>(tints::PlatformName().size()),
                tints::PlatformName().data());
    std::printf("usage: tints [options]  (the game is not playable yet)\n");
    return 0;
}
