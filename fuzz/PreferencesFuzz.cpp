// Any bytes where the preferences file should be: the store loads what it can, keeps the
// rest aside, and a change it saves reads back exactly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/PreferenceStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path dir = fs::temp_directory_path() / ("tints-fuzz-prefs-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "preferences.txt";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    {
        tints::PreferenceStore store(file);
        store.SetInt("Tints_Coins", store.GetInt("Tints_Coins") + 1);
        const int coins = store.GetInt("Tints_Coins");
        tints::PreferenceStore again(file);
        if (store.SavingEnabled() && again.GetInt("Tints_Coins") != coins) std::abort();
    }
    fs::remove_all(dir);
    return 0;
}
