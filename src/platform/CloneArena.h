// Memory for the objects and components of one Clone: a few large blocks instead of
// one heap allocation each, so building a track of thousands of pieces costs little
// and its pieces sit together in memory for the passes that walk them.
//
// Every allocation counts, and so does the clone in progress; the blocks go back to
// the heap when the count reaches zero: the last object of the clone freed (with its
// last weak reference) and the clone finished. An arena therefore lives as long as
// the longest-lived piece of its clone, never longer.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace tints {

class CloneArena {
public:
    // A fresh arena, counting one use: the clone in progress (Release it when done).
    // `expect`: the bytes the clone will likely take (the last copy of the same
    // template's), so that one block holds it without a tail to spare.
    static CloneArena* Open(std::size_t expect = 0);
    CloneArena(const CloneArena&) = delete;
    CloneArena& operator=(const CloneArena&) = delete;

    void* Allocate(std::size_t bytes, std::size_t align);
    // One allocation given back, or the clone finished; frees the blocks at zero.
    // Any thread may give back: a weak reference can die anywhere.
    void Release();
    std::size_t Used() const { return used_; }

private:
    struct Block {
        Block* next;
        std::size_t size;  // usable bytes after the header
    };
    CloneArena() = default;
    ~CloneArena();
    void Grow(std::size_t atLeast);

    std::atomic<std::size_t> uses_{1};
    Block* blocks_ = nullptr;
    char* cur_ = nullptr;
    char* end_ = nullptr;
    std::size_t nextSize_ = 4096;
    std::size_t used_ = 0;
};

// The allocator allocate_shared uses to place an object and its control block in a
// clone's arena.
template <class T>
struct ArenaAllocator {
    using value_type = T;
    CloneArena* arena;
    explicit ArenaAllocator(CloneArena* a) : arena(a) {}
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& o) : arena(o.arena) {}
    T* allocate(std::size_t n) { return static_cast<T*>(arena->Allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T*, std::size_t) { arena->Release(); }
    template <class U>
    bool operator==(const ArenaAllocator<U>& o) const {
        return arena == o.arena;
    }
    template <class U>
    bool operator!=(const ArenaAllocator<U>& o) const {
        return arena != o.arena;
    }
};

}  // namespace tints
