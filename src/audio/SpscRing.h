// A fixed ring for one producer thread and one consumer thread, without locks: the
// frame loop pushes mixer requests, the audio callback pops them. T must be trivially
// copyable; N a power of two. Push fails (the item is dropped) when the ring is full.
#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>

namespace tints {

template <class T, size_t N>
class SpscRing {
    static_assert((N & (N - 1)) == 0, "the ring size must be a power of two");
    static_assert(std::is_trivially_copyable_v<T>);

public:
    bool Push(const T& item) {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) >= N) return false;
        items_[head & (N - 1)] = item;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }
    bool Pop(T& item) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        item = items_[tail & (N - 1)];
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

private:
    T items_[N];
    // Apart, so the two threads do not share a cache line.
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};

}  // namespace tints
