// Small helpers of the level tools' child processes (POSIX only).
#pragma once

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#define TINTS_TOOLS_FORK 1
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tints {

// Writes all of text (a pipe may take it in parts); false when the reader is gone.
inline bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// The game's own printing has no place in the tool's output.
inline void Silence() {
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        dup2(devNull, 1);
        dup2(devNull, 2);
        close(devNull);
    }
}

}  // namespace tints
#endif
