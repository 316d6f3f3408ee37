#include "platform/Routine.h"

#include <mutex>

namespace tints {

namespace {

// Blocks are carved from slabs that are never given back: the pool's size is the most
// routines that ever lived at once, a few dozen in the game.
struct FramePool {
    union Block {
        Block* next;
        alignas(std::max_align_t) unsigned char bytes[Routine::kFrameBlock];
    };
    std::mutex mutex;  // a test may run an engine on a thread of its own
    Block* free = nullptr;
    int freeCount = 0;
    int blocks = 0;

    void Grow(int count) {
        auto* slab = new Block[static_cast<std::size_t>(count)];
        for (int i = 0; i < count; ++i) {
            slab[i].next = free;
            free = &slab[i];
        }
        freeCount += count;
        blocks += count;
    }
};

FramePool& Pool() {
    // Never destroyed: a frame may be freed after static destruction has begun.
    static FramePool* pool = new FramePool;
    return *pool;
}

constexpr int kSlabBlocks = 32;

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    if (size > kFrameBlock) return ::operator new(size);
    FramePool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (!pool.free) pool.Grow(kSlabBlocks);
    FramePool::Block* b = pool.free;
    pool.free = b->next;
    --pool.freeCount;
    return b;
}

void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (size > kFrameBlock) {
        ::operator delete(p);
        return;
    }
    FramePool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    auto* b = static_cast<FramePool::Block*>(p);
    b->next = pool.free;
    pool.free = b;
    ++pool.freeCount;
}

void Routine::ReserveFrames(int count) {
    FramePool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.freeCount < count) pool.Grow(count - pool.freeCount);
}

int Routine::FrameBlocks() {
    FramePool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.blocks;
}

}  // namespace tints
