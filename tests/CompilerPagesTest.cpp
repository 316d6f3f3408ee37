// Letting go of a library's pages may only ever drop what the file gives back: a page
// the process wrote (a relocated table made read-only, a writable copy) keeps its
// bytes, and a mapping that changed since it was noted is left alone.
#include <gtest/gtest.h>

#include "platform/CompilerPages.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kSize = 16 * 4096;

uint8_t FileByte(size_t i) { return static_cast<uint8_t>(i * 7 + 3); }

// Whether the page holding p is mapped into the process now (pagemap's "present" bit).
bool Resident(const void* p) {
    const int fd = open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0) return true;
    uint64_t entry = 0;
    const off_t at = static_cast<off_t>(reinterpret_cast<uintptr_t>(p) / 4096 * sizeof entry);
    const bool ok = pread(fd, &entry, sizeof entry, at) == static_cast<ssize_t>(sizeof entry);
    close(fd);
    return !ok || (entry >> 63) != 0;
}

class CompilerPagesTest : public testing::Test {
protected:
    void TearDown() override {
        for (void* p : maps_) munmap(p, kSize);
        for (int fd : fds_) close(fd);
        for (const std::string& path : paths_) std::remove(path.c_str());
        tints::CompilerPages::Note({});  // nothing noted for later tests
    }
    // A file of kSize known bytes, named with `name`, opened for reading.
    int File(const char* name) {
        paths_.push_back(testing::TempDir() + name + std::to_string(getpid()) + ".so");
        std::vector<uint8_t> bytes(kSize);
        for (size_t i = 0; i < kSize; ++i) bytes[i] = FileByte(i);
        FILE* f = std::fopen(paths_.back().c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!f) return -1;
        EXPECT_EQ(std::fwrite(bytes.data(), 1, kSize, f), kSize);
        std::fclose(f);
        fds_.push_back(open(paths_.back().c_str(), O_RDONLY));
        return fds_.back();
    }
    uint8_t* Map(int fd, int prot) {
        void* p = mmap(nullptr, kSize, prot, MAP_PRIVATE, fd, 0);
        EXPECT_NE(p, MAP_FAILED);
        if (p == MAP_FAILED) return nullptr;
        maps_.push_back(p);
        auto* bytes = static_cast<uint8_t*>(p);
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < kSize; i += 4096) sum = static_cast<uint8_t>(sum + bytes[i]);
        return bytes;
    }
    static bool HoldsFile(const uint8_t* p) {
        for (size_t i = 0; i < kSize; ++i)
            if (p[i] != FileByte(i)) return false;
        return true;
    }
    static bool Holds(const uint8_t* p, uint8_t value) {
        for (size_t i = 0; i < kSize; ++i)
            if (p[i] != value) return false;
        return true;
    }

    std::vector<std::string> paths_;
    std::vector<int> fds_;
    std::vector<void*> maps_;
};

TEST_F(CompilerPagesTest, DropsOnlyCleanReadOnlyPagesOfTheNamedFiles) {
    const int lib = File("tints-pages-compiler-"), other = File("tints-pages-other-");
    ASSERT_GE(lib, 0);
    ASSERT_GE(other, 0);
    uint8_t* clean = Map(lib, PROT_READ);
    // Written, then made read-only: how a loader leaves a library's relocated tables.
    uint8_t* relocated = Map(lib, PROT_READ | PROT_WRITE);
    std::memset(relocated, 0xAB, kSize);
    ASSERT_EQ(mprotect(relocated, kSize, PROT_READ), 0);
    uint8_t* writable = Map(lib, PROT_READ | PROT_WRITE);
    std::memset(writable, 0xCD, kSize);
    uint8_t* unnamed = Map(other, PROT_READ);

    ASSERT_EQ(tints::CompilerPages::Note({"tints-pages-compiler-"}), 1);
    tints::CompilerPages::Release();

    EXPECT_FALSE(Resident(clean));
    EXPECT_TRUE(HoldsFile(clean));  // back from the page cache
    EXPECT_TRUE(Resident(unnamed));
    EXPECT_TRUE(Resident(relocated));
    EXPECT_TRUE(Holds(relocated, 0xAB));
    EXPECT_TRUE(Resident(writable));
    EXPECT_TRUE(Holds(writable, 0xCD));
}

TEST_F(CompilerPagesTest, LeavesAMappingThatChangedSinceItWasNoted) {
    const int lib = File("tints-pages-compiler-");
    ASSERT_GE(lib, 0);
    uint8_t* clean = Map(lib, PROT_READ);
    ASSERT_EQ(tints::CompilerPages::Note({"tints-pages-compiler-"}), 1);
    // The library goes and the process's own memory comes in at the same place.
    void* own = mmap(clean, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    ASSERT_EQ(own, static_cast<void*>(clean));
    std::memset(own, 0x5A, kSize);
    tints::CompilerPages::Release();
    EXPECT_TRUE(Holds(clean, 0x5A));
}

}  // namespace

#endif
