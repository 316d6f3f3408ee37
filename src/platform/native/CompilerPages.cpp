// Linux: the mappings come from /proc/self/smaps (which says whether a mapping holds
// private pages) and /proc/self/maps (cheap: it walks no page tables), and go with
// madvise(MADV_DONTNEED). Elsewhere nothing is let go of.
#include "platform/CompilerPages.h"

#include <cstdio>
#include <cstring>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tints::CompilerPages {

#if defined(__linux__)
namespace {

struct Mapping {
    unsigned long start = 0, end = 0, offset = 0, inode = 0;
    unsigned major = 0, minor = 0;  // the file's device
    char perms[5] = "";
};

// Enough for the text and read-only data of a few libraries.
constexpr int kMaxMappings = 16;
Mapping g_noted[kMaxMappings];
int g_count = 0;

// "start-end perms offset dev inode path": false for any other line of smaps.
bool ParseHeader(const char* line, Mapping* m, const char** path) {
    int pathAt = 0;
    if (std::sscanf(line, "%lx-%lx %4s %lx %x:%x %lu %n", &m->start, &m->end, m->perms, &m->offset, &m->major,
                    &m->minor, &m->inode, &pathAt) != 7)
        return false;
    *path = line + pathAt;
    return true;
}

bool Same(const Mapping& a, const Mapping& b) {
    return a.start == b.start && a.end == b.end && a.offset == b.offset && a.inode == b.inode &&
           a.major == b.major && a.minor == b.minor && std::strcmp(a.perms, b.perms) == 0;
}

}  // namespace

int Note(std::initializer_list<const char*> nameParts) {
    g_count = 0;
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return 0;
    char line[1024];
    Mapping m;
    bool candidate = false;
    auto keep = [&] {
        if (candidate && g_count < kMaxMappings) g_noted[g_count++] = m;
        candidate = false;
    };
    while (std::fgets(line, sizeof line, f)) {
        Mapping next;
        const char* path = nullptr;
        if (ParseHeader(line, &next, &path)) {
            keep();
            m = next;
            candidate = m.inode != 0 && m.perms[1] != 'w' && (m.perms[0] == 'r' || m.perms[2] == 'x');
            bool named = false;
            for (const char* part : nameParts) named = named || std::strstr(path, part) != nullptr;
            candidate = candidate && named;
        } else if (candidate) {
            // A page of its own in a read-only mapping was written before it was made
            // read-only (relocations) or since (a debugger's breakpoint): keep all of it.
            // (Private_Dirty says nothing here: a file written lately has dirty pages in
            // the page cache, which keeps them whatever this process unmaps.)
            unsigned long kb = 0;
            if (std::sscanf(line, "Anonymous: %lu", &kb) == 1 && kb != 0) candidate = false;
        }
    }
    keep();
    std::fclose(f);
    return g_count;
}

void Release() {
    if (g_count == 0) return;
    // Read in pieces into a fixed buffer: a frame that compiled allocates nothing more.
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[4096];
    size_t held = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer + held, sizeof buffer - 1 - held);
        if (got <= 0) break;
        held += static_cast<size_t>(got);
        buffer[held] = '\0';
        char* line = buffer;
        while (char* newline = std::strchr(line, '\n')) {
            *newline = '\0';
            Mapping m;
            const char* path = nullptr;
            if (ParseHeader(line, &m, &path))
                for (int i = 0; i < g_count; ++i)
                    if (Same(m, g_noted[i])) madvise(reinterpret_cast<void*>(m.start), m.end - m.start, MADV_DONTNEED);
            line = newline + 1;
        }
        held = static_cast<size_t>(buffer + held - line);
        std::memmove(buffer, line, held);
        if (held == sizeof buffer - 1) held = 0;  // a line longer than the buffer names no library of ours
    }
    close(fd);
}

#else

int Note(std::initializer_list<const char*>) { return 0; }
void Release() {}

#endif

}  // namespace tints::CompilerPages
