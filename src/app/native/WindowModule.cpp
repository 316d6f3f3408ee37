// The desktop's window lives in a module of its own, opened only when a window is: SDL,
// GL, X11, Wayland and the sound server bring some fifty shared libraries, and loading
// them was most of what a short headless run cost before it played a frame.
#include "app/Window.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tints {

namespace {

// Beside the executable, wherever it was started from.
std::string ModulePath() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return kWindowModuleFile;
    std::string path(exe, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kWindowModuleFile;
}

}  // namespace

int RunWindowModule(const Options& options, Engine& engine, std::shared_ptr<void> keepAlive) {
    const std::string path = ModulePath();
    // RTLD_NOW: a module that does not fit this executable fails here, with the missing
    // name, rather than in the middle of a frame.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr,
                     "tints: cannot open the window: %s\n"
                     "       Run it headless:  tints --headless ...\n"
                     "       or rebuild, so that %s is beside tints again.\n",
                     dlerror(), kWindowModuleFile);
        return 1;
    }
    auto* run = reinterpret_cast<RunWindowEntry>(dlsym(module, kWindowModuleEntry));
    if (!run) {
        std::fprintf(stderr, "tints: cannot open the window: %s has no %s (%s)\n", path.c_str(),
                     kWindowModuleEntry, dlerror());
        return 1;
    }
    // The module stays open: its code runs until the process ends, and closing it at exit
    // would only unload what the OS takes back anyway.
    return run(options, engine, std::move(keepAlive));
}

}  // namespace tints
