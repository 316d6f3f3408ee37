#include "platform/CloneArena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tints {

namespace {
constexpr std::size_t kHeader = 16;  // Block rounded up, so block data stays 16-aligned
constexpr std::size_t kMaxBlock = 64 * 1024;  // under malloc's mmap threshold: reused, not faulted in anew
// The arena sits at the start of its first block's memory: one heap allocation a clone.
constexpr std::size_t kSelf = (sizeof(CloneArena) + kHeader - 1) & ~(kHeader - 1);
}  // namespace

CloneArena* CloneArena::Open(std::size_t expect) {
    // The slack: the last copy may have placed its last piece at the start of a new
    // block, with no alignment gap before it; this copy may need one.
    const std::size_t first =
        expect > 0 ? std::min(kMaxBlock, (expect + alignof(std::max_align_t) + 63) & ~std::size_t{63}) : 4096;
    void* mem = std::malloc(kSelf + kHeader + first);
    if (!mem) throw std::bad_alloc();
    auto* a = new (mem) CloneArena();
    a->nextSize_ = first;
    a->AddBlock(static_cast<char*>(mem) + kSelf, first);
    return a;
}

CloneArena::~CloneArena() {
    const char* own = reinterpret_cast<const char*>(this) + kSelf;
    while (blocks_) {
        Block* next = blocks_->next;
        if (reinterpret_cast<const char*>(blocks_) != own) std::free(blocks_);
        blocks_ = next;
    }
}

void CloneArena::AddBlock(void* mem, std::size_t size) {
    // Blocks double, so a small clone (a coin) takes one small block and a large one
    // (a road panel with its obstacles) a few.
    if (nextSize_ < kMaxBlock) nextSize_ = std::min(kMaxBlock, std::max<std::size_t>(nextSize_ * 2, 4096));
    auto* b = static_cast<Block*>(mem);
    b->next = blocks_;
    b->size = size;
    blocks_ = b;
    cur_ = static_cast<char*>(mem) + kHeader;
    end_ = cur_ + size;
}

void CloneArena::Grow(std::size_t atLeast) {
    std::size_t size = nextSize_;
    while (size < atLeast) size *= 2;
    void* mem = std::malloc(kHeader + size);
    if (!mem) throw std::bad_alloc();
    AddBlock(mem, size);
}

void* CloneArena::AllocateInNewBlock(std::size_t bytes, std::size_t align) {
    Grow(bytes + align);
    const auto at = (reinterpret_cast<std::uintptr_t>(cur_) + align - 1) & ~(align - 1);
    char* p = reinterpret_cast<char*>(at);
    used_ += bytes + static_cast<std::size_t>(p - cur_);
    cur_ = p + bytes;
    AddUse();
    return p;
}

bool CloneArena::Holds(const void* p) const {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    for (const Block* b = blocks_; b; b = b->next) {
        const auto data = reinterpret_cast<std::uintptr_t>(b) + kHeader;
        if (at >= data && at < data + b->size) return true;
    }
    return false;
}

void CloneArena::Release() {
    if (filling_) {  // a piece given back while the clone is made
        --fillingUses_;
        return;
    }
    if (uses_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        this->~CloneArena();
        std::free(this);
    }
}

}  // namespace tints

