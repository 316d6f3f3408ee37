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
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace tints {

class CloneArena {
public:
    // A fresh arena, counting one use: the clone in progress (Release it when done).
    // `expect`: the bytes the clone will likely take (the last copy of the same
    // template's), so that one block holds it without a tail to spare.
    static CloneArena* Open(std::size_t expect = 0);
    CloneArena(const CloneArena&) = delete;
    CloneArena& operator=(const CloneArena&) = delete;

    void* Allocate(std::size_t bytes, std::size_t align) {
        // Inline for the common case, a piece that fits in the current block: a track's
        // clones make some 100,000 of them.
        if (align < alignof(std::max_align_t)) align = alignof(std::max_align_t);
        const auto at = (reinterpret_cast<std::uintptr_t>(cur_) + align - 1) & ~(align - 1);
        if (!cur_ || at + bytes > reinterpret_cast<std::uintptr_t>(end_)) return AllocateInNewBlock(bytes, align);
        char* p = reinterpret_cast<char*>(at);
        used_ += bytes + static_cast<std::size_t>(p - cur_);  // with the alignment gap
        cur_ = p + bytes;
        AddUse();
        return p;
    }
    // A use besides the allocations: memory elsewhere that belongs with the clone.
    void AddUse() {
        if (filling_)
            ++fillingUses_;
        else
            uses_.fetch_add(1, std::memory_order_relaxed);
    }
    // One allocation or use given back; frees the blocks at zero.
    // Any thread may give back: a weak reference can die anywhere.
    void Release();
    // The clone is finished: its use given back, and the arena takes no more for the
    // containers of its pieces (PieceAllocator).
    void Finish() {
        uses_.fetch_add(fillingUses_, std::memory_order_relaxed);
        fillingUses_ = 0;
        filling_ = false;
        Release();
    }
    bool Filling() const { return filling_; }
    // p lies in one of the blocks. The blocks stop changing when the clone is finished,
    // so any thread may ask from then on.
    bool Holds(const void* p) const;
    std::size_t Used() const { return used_; }

private:
    struct Block {
        Block* next;
        std::size_t size;  // usable bytes after the header
    };
    CloneArena() = default;
    ~CloneArena();
    void Grow(std::size_t atLeast);
    void* AllocateInNewBlock(std::size_t bytes, std::size_t align);
    void AddBlock(void* mem, std::size_t size);  // the next one to fill

    std::atomic<std::size_t> uses_{1};
    Block* blocks_ = nullptr;
    char* cur_ = nullptr;
    char* end_ = nullptr;
    std::size_t nextSize_ = 4096;
    std::size_t used_ = 0;
    // While the clone is made, only its own thread can reach the arena: the uses of
    // the pieces are counted plainly, and join the shared count when it is finished.
    std::size_t fillingUses_ = 0;
    bool filling_ = true;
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

// For the containers a clone's pieces hold (an object's children and components, a
// renderer's materials): filled while the clone is made, they sit in its arena beside
// their owners, and cost no heap allocation each. Grown after that, they take the
// heap, so a long-lived copy that keeps growing never swells its arena; such memory
// still counts as a use of the arena, which therefore outlives every container that
// may ask it whether it holds a pointer. Without an arena (objects made one by one,
// copies of a container) it is the heap's.
template <class T>
struct PieceAllocator {
    using value_type = T;
    // The allocator follows its memory when a container is moved or swapped.
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    CloneArena* arena = nullptr;
    PieceAllocator() = default;
    explicit PieceAllocator(CloneArena* a) : arena(a) {}
    template <class U>
    PieceAllocator(const PieceAllocator<U>& o) : arena(o.arena) {}
    PieceAllocator select_on_container_copy_construction() const { return PieceAllocator(); }
    T* allocate(std::size_t n) {
        if (!arena) return std::allocator<T>().allocate(n);
        if (arena->Filling()) return static_cast<T*>(arena->Allocate(n * sizeof(T), alignof(T)));
        T* p = std::allocator<T>().allocate(n);
        arena->AddUse();
        return p;
    }
    void deallocate(T* p, std::size_t n) {
        if (arena && arena->Holds(p)) {
            arena->Release();
            return;
        }
        std::allocator<T>().deallocate(p, n);
        if (arena) arena->Release();
    }
    template <class U>
    bool operator==(const PieceAllocator<U>& o) const {
        return arena == o.arena;
    }
    template <class U>
    bool operator!=(const PieceAllocator<U>& o) const {
        return arena != o.arena;
    }
};

}  // namespace tints

